#include "operations/MaskFile.h"

#include "base/BrevantDurovaConfig.h"
#include "base/Text.h"

#include <algorithm>

namespace bd {
namespace {

constexpr std::string_view kSection = "Main";
constexpr std::string_view kMasksKey = "Masks";

// Control characters too: the settings file would drop them at either end.
bool NeedsQuotes(std::string_view mask) {
  return mask.empty() || std::any_of(mask.begin(), mask.end(), [](char c) {
           return static_cast<unsigned char>(c) <= ' ' || c == ',' || c == '"';
         });
}

std::string Quoted(std::string_view mask) {
  std::string quoted = "\"";
  for (const char c : mask) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

// The quoted part at `position`, which is moved past its closing quote.
std::string Unquoted(std::string_view text, size_t& position) {
  std::string mask;
  for (++position; position < text.size(); ++position) {
    if (text[position] != '"') {
      mask += text[position];
    } else if (position + 1 < text.size() && text[position + 1] == '"') {
      mask += text[++position];
    } else {
      ++position;
      return mask;
    }
  }
  return mask;  // no closing quote: the rest of the text
}

}  // namespace

std::string MasksToCommaText(const std::vector<std::string>& masks) {
  std::string text;
  for (size_t i = 0; i < masks.size(); ++i) {
    if (i > 0) text += ',';
    text += NeedsQuotes(masks[i]) ? Quoted(masks[i]) : masks[i];
  }
  return text;
}

std::vector<std::string> CommaTextToMasks(std::string_view text) {
  std::vector<std::string> masks;
  if (text.empty()) return masks;
  for (size_t position = 0;;) {
    std::string mask = position < text.size() && text[position] == '"' ? Unquoted(text, position) : "";
    const size_t comma = text.find(',', position);
    mask.append(text.substr(position, comma - position));  // what a hand edit left after a quote
    masks.push_back(std::move(mask));
    if (comma == std::string_view::npos) return masks;
    position = comma + 1;
  }
}

TMaskFile::TMaskFile() { ReloadMasks(); }

void TMaskFile::ReloadMasks() {
  masks_ = CommaTextToMasks(Settings().ReadString(kSection, kMasksKey, ""));
  text::SortLocale(masks_);
}

bool TMaskFile::CanEdit(std::string_view mask) { return !text::Trim(mask).empty(); }

// Both buttons start from the stored list, so that what another entry saved since
// this one was opened is kept.
void TMaskFile::Save(std::string_view mask) {
  ReloadMasks();
  if (std::find(masks_.begin(), masks_.end(), mask) != masks_.end()) return;
  masks_.emplace_back(mask);
  text::SortLocale(masks_);
  StoreMasks();
}

void TMaskFile::Delete(std::string_view mask) {
  ReloadMasks();
  const auto listed = std::find(masks_.begin(), masks_.end(), mask);
  if (listed == masks_.end()) return;
  masks_.erase(listed);
  StoreMasks();
}

void TMaskFile::StoreMasks() const { Settings().WriteString(kSection, kMasksKey, MasksToCommaText(masks_)); }

}  // namespace bd
