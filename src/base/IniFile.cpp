/*
 * Parses INI text into an in-memory document and writes it back. Sections and their keys are each
 * held in a TNamedList, which pairs a vector kept in insertion order with a hash map from the
 * exact or case-folded name to a vector index. LoadFromText fills the document line by line. The
 * Write methods store names and values in the form a reload would give back, and ToText renders
 * them in order. Typed reads parse the stored string on each call and fall back to the default
 * whenever parsing fails.
 */
#include "base/IniFile.h"

#include "base/SafeFile.h"
#include "base/Stream.h"
#include "base/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace bd {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Lines end in CR LF, LF or a lone CR.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = std::min(text.find_first_of("\r\n"), text.size());
    lines.push_back(text.substr(0, end));
    // A CR directly followed by LF is one line end, and any other CR or LF ends a line on its own,
    // so "a\r\nb\rc\nd" gives a, b, c, d. Empty lines between breaks are kept, and a final break
    // adds no empty line.
    const size_t next = text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
    text.remove_prefix(std::min(next, text.size()));
  }
  return lines;
}

// "[name]". A bracketed line holding "=" is a key line: a key such as "[live]" keeps
// its value instead of opening a section.
std::optional<std::string_view> SectionName(std::string_view line) {
  // "[ Main ]" names Main, while "[a=b]" is left to be read as the key "[a" with the value "b]".
  if (line.size() < 2 || line.front() != '[' || line.back() != ']' || line.find('=') != std::string_view::npos)
    return std::nullopt;
  return text::Trim(line.substr(1, line.size() - 2));
}

// A name or value the way a file gives it back: a line break would start a new line
// of the file, and blanks at either end are trimmed when it is read.
std::string AsStored(std::string_view s) {
  std::string stored(text::Trim(s));
  // An inner break becomes a space, so "a\nb" is stored as "a b" and reads back unchanged after a
  // save and reload.
  std::replace_if(stored.begin(), stored.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return stored;
}

std::optional<int> ParseInteger(std::string_view s) {
  // The sign is noted before it is stripped, so "-$10" gives -16 and "+0x1F" gives 31.
  const bool negative = !s.empty() && s.front() == '-';
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
  int base = 10;
  if (s.starts_with('$')) {
    base = 16;
    s.remove_prefix(1);
  } else if (s.starts_with("0x") || s.starts_with("0X")) {
    base = 16;
    s.remove_prefix(2);
  }
  // Unsigned, so that a second sign is refused.
  uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  // A lone sign or prefix leaves no digits and is refused, as is trailing text such as "12px".
  if (s.empty() || error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  // The negative limit is one larger: "-2147483648" passes with magnitude 2^31 and becomes
  // INT_MIN, while "2147483648" is above INT_MAX and is refused.
  const uint64_t limit = negative ? uint64_t{1} << 31 : std::numeric_limits<int>::max();
  if (magnitude > limit) return std::nullopt;
  return static_cast<int>(negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude));
}

std::optional<TDateTime> ParseDate(std::string_view s) {
  std::string number(s);
  // A comma is turned into a dot, so "45000,25" reads as 45000.25. std::from_chars itself ignores
  // the locale, and isfinite rejects "inf" and "nan".
  std::replace(number.begin(), number.end(), ',', '.');
  TDateTime value = 0;
  const char* last = number.data() + number.size();
  const auto [end, error] = std::from_chars(number.data(), last, value);
  if (number.empty() || error != std::errc() || end != last || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The shortest text that reads back as the same number, "." before the fraction
// whatever the locale.
std::string FormatDate(TDateTime value) {
  char buffer[32];  // room for any double
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

}  // namespace

// --- TNamedList ---

template <typename TItem>
std::string TIniFile::TNamedList<TItem>::IndexKey(std::string_view name) const {
  // Only the map key is folded; the stored item keeps the name as it was first given.
  return nameCase_ == TNameCase::Sensitive ? std::string(name) : text::FoldCase(name);
}

template <typename TItem>
const TItem* TIniFile::TNamedList<TItem>::Find(std::string_view name) const {
  const auto found = positions_.find(IndexKey(name));
  return found == positions_.end() ? nullptr : &items_[found->second].second;
}

template <typename TItem>
TItem* TIniFile::TNamedList<TItem>::Find(std::string_view name) {
  // The item belongs to this non-const list, so casting the constness back off is well defined.
  return const_cast<TItem*>(std::as_const(*this).Find(name));
}

template <typename TItem>
TItem& TIniFile::TNamedList<TItem>::FindOrAdd(std::string_view name, TItem item) {
  // try_emplace inserts only a new key and records the index the item is about to take. An
  // existing entry is returned untouched and `item` is dropped, which keeps the first spelling of
  // a name and, in LoadFromText, the first value of a repeated key.
  const auto [position, added] = positions_.try_emplace(IndexKey(name), items_.size());
  if (added) items_.emplace_back(std::string(name), std::move(item));
  return items_[position->second].second;
}

template <typename TItem>
void TIniFile::TNamedList<TItem>::Erase(std::string_view name) {
  const auto found = positions_.find(IndexKey(name));
  if (found == positions_.end()) return;
  const size_t erased = found->second;
  positions_.erase(found);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(erased));
  // Every later item has moved down by one, so each index above the erased one is decremented.
  // This costs a pass over all entries.
  for (auto& [key, position] : positions_) {
    if (position > erased) --position;
  }
}

template <typename TItem>
void TIniFile::TNamedList<TItem>::Clear() {
  items_.clear();
  positions_.clear();
}

template <typename TItem>
std::vector<std::string> TIniFile::TNamedList<TItem>::Names() const {
  std::vector<std::string> names;
  names.reserve(items_.size());
  for (const auto& [name, item] : items_) names.push_back(name);
  return names;
}

// --- TIniFile ---

TIniFile::TIniFile(TNameCase nameCase) : nameCase_(nameCase), sections_(nameCase) {}

bool TIniFile::LoadFromFile(const std::string& path) {
  std::string bytes;
  // A failed read still clears the document, so false never leaves stale contents behind.
  if (!ReadFileBytes(path, bytes)) {
    sections_.Clear();
    return false;
  }
  LoadFromText(bytes);
  return true;
}

void TIniFile::LoadFromText(std::string_view text) {
  sections_.Clear();
  if (text.starts_with(text::kUtf8Bom)) text.remove_prefix(text::kUtf8Bom.size());
  // Damaged bytes become U+FFFD, so that every name and value is valid UTF-8.
  const std::string utf8 = text::IsValidUtf8(text) ? std::string(text) : text::FromUtf16(text::ToUtf16(text));
  TSection* section = nullptr;  // lines before the first section belong to none
  for (std::string_view line : SplitLines(utf8)) {
    line = text::Trim(line);
    if (line.empty() || line.front() == ';') continue;
    if (const auto name = SectionName(line)) {
      // The pointer into sections_ stays valid because no other section is added before the next
      // header reassigns it. A repeated header reopens the earlier section, and their keys merge.
      section = &FindOrAddSection(*name);
      continue;
    }
    const size_t equals = line.find('=');
    if (!section || equals == std::string_view::npos) continue;
    const std::string_view key = text::Trim(line.substr(0, equals));
    // A line such as "=x" has an empty key and is skipped, while "k=" stores an empty value.
    if (!key.empty()) section->FindOrAdd(key, std::string(text::Trim(line.substr(equals + 1))));
  }
}

std::string TIniFile::ToText() const {
  std::string out;
  for (const auto& [name, section] : sections_.Items()) {
    // A break goes before every section but the first, so sections are separated by a blank line
    // and an empty document gives an empty string.
    if (!out.empty()) out += kLineEnd;
    out.append("[").append(name).append("]").append(kLineEnd);
    for (const auto& [key, value] : section.Items()) out.append(key).append("=").append(value).append(kLineEnd);
  }
  return out;
}

bool TIniFile::SaveToFile(const std::string& path) const {
  // The byte-order mark is added only here, and LoadFromText strips it again on reading.
  return static_cast<bool>(WriteWholeFile(path, std::string(text::kUtf8Bom) + ToText()));
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
  const std::string* value = FindValue(section, key);
  return std::string(value ? *value : defaultValue);
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
  const std::string* value = FindValue(section, key);
  return value ? ParseInteger(*value).value_or(defaultValue) : defaultValue;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  // The default becomes 1 or 0 so that it passes through the integer path unchanged. A stored "5"
  // reads as true, and "yes" falls back to the default.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

TDateTime TIniFile::ReadDate(std::string_view section, std::string_view key, TDateTime defaultValue) const {
  const std::string* value = FindValue(section, key);
  return value ? ParseDate(*value).value_or(defaultValue) : defaultValue;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  // A new key is first created empty and then overwritten. Unlike loading, writing to an existing
  // key replaces its value.
  FindOrAddSection(AsStored(section)).FindOrAdd(AsStored(key), {}) = AsStored(value);
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  // Plain decimal, which ParseInteger reads back exactly.
  WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void TIniFile::WriteDate(std::string_view section, std::string_view key, TDateTime value) {
  WriteString(section, key, FormatDate(value));
}

void TIniFile::AddSection(std::string_view section) { FindOrAddSection(AsStored(section)); }

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
  const TSection* found = sections_.Find(section);
  return found ? found->Names() : std::vector<std::string>();
}

std::vector<std::string> TIniFile::ReadSections() const { return sections_.Names(); }

void TIniFile::EraseSection(std::string_view section) { sections_.Erase(section); }

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
  if (TSection* found = sections_.Find(section)) found->Erase(key);
}

bool TIniFile::SectionExists(std::string_view section) const { return sections_.Find(section) != nullptr; }

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
  return FindValue(section, key) != nullptr;
}

TIniFile::TSection& TIniFile::FindOrAddSection(std::string_view name) {
  // A new section gets the document's case rule, so its keys fold the same way section names do.
  return sections_.FindOrAdd(name, TSection(nameCase_));
}

const std::string* TIniFile::FindValue(std::string_view section, std::string_view key) const {
  const TSection* found = sections_.Find(section);
  return found ? found->Find(key) : nullptr;
}

}  // namespace bd
