/*
 * Stores report templates as three encoded INI values per section and builds report texts from a
 * list's selected rows. BuildReport walks the selected rows once for the body, expanding each with
 * one shared counter that is advanced after every song. It then expands the header and footer,
 * after WithCount has put in the song count, for an aggregate song made by a second walk. For
 * markup extensions only the token values are escaped, through EscapeMarkup. WriteReportFile turns
 * the text into bytes and replaces the file's whole content. A process-wide flag records template
 * changes, and TCurrentFolderScope swaps the current folder for as long as it lives.
 */
#include "operations/Reports.h"

#include "base/BrevantDurovaConfig.h"
#include "base/SafeFile.h"
#include "base/Text.h"
#include "model/SongListView.h"
#include "operations/TagNameGen.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <utility>

namespace bd {
namespace {

constexpr std::string_view kHeaderKey = "Header";
constexpr std::string_view kBodyKey = "Body";
constexpr std::string_view kFooterKey = "Footer";
// The four characters backslash, r, backslash, n, which are stored in place of a line break.
constexpr std::string_view kStoredLineBreak = "\\r\\n";
constexpr std::string_view kDefaultExtension = "txt";
constexpr std::string_view kCountToken = "<count>";

// Counts every control byte as well as the space as blank, since all of them lie at or below 0x20.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string HexEscape(char c) {
  char escaped[8];
  // "\xHH" takes four characters plus the terminating zero, so the eight-byte buffer always holds
  // it.
  std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
  return escaped;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The character of a "\xHH" at the start of `s`, or -1.
int HexEscapeValue(std::string_view s) {
  // Both digits must be hex: "\x20" gives 32, while "\x2" or "\xG0" gives -1 and is copied as
  // plain text.
  if (s.size() < 4 || !s.starts_with("\\x")) return -1;
  const int high = HexDigit(s[2]), low = HexDigit(s[3]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

std::string ReportsPath() { return (std::filesystem::path(SettingsFolder()) / kReportsFileName).string(); }

// Escapes the five characters markup treats specially; Expand passes it for token values only, so
// the mask's own markup stays intact.
std::string EscapeMarkup(std::string_view value) {
  std::string escaped;
  escaped.reserve(value.size());
  for (const char c : value) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::string Expand(std::string_view mask, const TSong& song, const TMaskCounter& counter, bool markup) {
  return markup ? MaskToText(mask, song, counter, EscapeMarkup) : MaskToText(mask, song, counter);
}

// Whether "<count>" begins at `position`, in any letter case. The token is ASCII, so
// bytes of other characters never match it.
bool CountTokenAt(std::string_view mask, size_t position) {
  // Callers pass a position below the mask's size, so the subtraction cannot wrap.
  if (mask.size() - position < kCountToken.size()) return false;
  for (size_t i = 0; i < kCountToken.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(mask[position + i])) != kCountToken[i]) return false;
  return true;
}

// "<count>" becomes the number before the mask is expanded, so that a value which
// happens to hold the word stays as it is.
std::string WithCount(std::string_view mask, size_t count) {
  // For example "<COUNT> songs" with 3 selected songs gives "3 songs".
  const std::string number = std::to_string(count);
  std::string result;
  for (size_t i = 0; i < mask.size();) {
    if (CountTokenAt(mask, i)) {
      result += number;
      i += kCountToken.size();
    } else {
      result += mask[i++];
    }
  }
  return result;
}

void ShareField(TCompactText TSong::*field, const TSong& song, TSong& aggregate) {
  // Once the field is cleared it stays empty: a later song either has an empty field too or
  // differs and clears it again.
  if (aggregate.*field != song.*field) (aggregate.*field).clear();
}

// Set at start, so that the first menu is filled.
bool& TemplatesChangedFlag() {
  // Starts true so that the first TakeReportTemplatesChanged reports a change.
  static bool changed = true;
  return changed;
}

template <typename TVisit>
void ForEachSelectedSong(const TListView& view, const TSongs& songs, TVisit visit) {
  for (const TListItem& row : view.Items()) {
    if (!row.Selected) continue;
    // Rows for which SongOfRow finds no song are skipped.
    if (const TSong* song = SongOfRow(row, songs)) visit(*song);
  }
}

}  // namespace

// --- Stored texts ---

std::string EncodeTemplateText(std::string_view text) {
  std::string stored;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      // CR LF is stored as one break; a lone CR or a lone LF is one break as well.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      stored += kStoredLineBreak;
    } else if (c == '\\') {
      // Doubling the backslash keeps a literal "\r\n" or "\x41" typed in a template from being
      // read back as a break or an escape.
      stored += "\\\\";
    } else if (IsBlank(c) && (i == 0 || i + 1 == text.size())) {
      stored += HexEscape(c);
    } else {
      stored += c;
    }
  }
  return stored;
}

std::string DecodeTemplateText(std::string_view stored) {
  std::string text;
  for (size_t i = 0; i < stored.size();) {
    const std::string_view rest = stored.substr(i);
    // Scanning runs left to right and consumes each escape whole, so the two backslashes of a
    // doubled one are never split. For example the text backslash, r, line break is stored as
    // `\\r\r\n` and reads back as backslash, r, line break.
    if (rest.starts_with(kStoredLineBreak)) {
      text += '\n';
      i += kStoredLineBreak.size();
    } else if (rest.starts_with("\\\\")) {
      text += '\\';
      i += 2;
    } else if (const int value = HexEscapeValue(rest); value >= 0) {
      text += static_cast<char>(value);
      i += 4;
    } else {
      text += stored[i++];
    }
  }
  return text;
}

// --- The store ---

void TReportTemplates::Load() {
  // As with the replacement tables, a missing folder or an unreadable file leaves an empty
  // template set.
  if (SettingsFolder().empty() || !file_.LoadFromFile(ReportsPath())) file_.LoadFromText("");
}

bool TReportTemplates::Save() const { return !SettingsFolder().empty() && file_.SaveToFile(ReportsPath()); }

std::vector<std::string> TReportTemplates::Names() const {
  std::vector<std::string> names = file_.ReadSections();
  text::SortLocale(names);
  return names;
}

bool TReportTemplates::Exists(std::string_view name) const { return file_.SectionExists(name); }

TReportTemplate TReportTemplates::Read(std::string_view name) const {
  // Missing keys read as empty texts.
  const auto read = [&](std::string_view key) { return DecodeTemplateText(file_.ReadString(name, key, "")); };
  return {read(kHeaderKey), read(kBodyKey), read(kFooterKey)};
}

void TReportTemplates::Write(std::string_view name, const TReportTemplate& reportTemplate) {
  file_.WriteString(name, kHeaderKey, EncodeTemplateText(reportTemplate.Header));
  file_.WriteString(name, kBodyKey, EncodeTemplateText(reportTemplate.Body));
  file_.WriteString(name, kFooterKey, EncodeTemplateText(reportTemplate.Footer));
}

void TReportTemplates::Erase(std::string_view name) { file_.EraseSection(name); }

void MarkReportTemplatesChanged() { TemplatesChangedFlag() = true; }

// Returns the flag and clears it in one step, so each change is reported once.
bool TakeReportTemplatesChanged() { return std::exchange(TemplatesChangedFlag(), false); }

// --- Building ---

std::string ReportExtension(std::string_view templateName) {
  // The last "(" is used, and the name must end with ")". Examples: "Альбом ( HTM )" gives "htm",
  // while "(a.b)" or a name with no closing parenthesis gives "txt".
  const size_t open = templateName.rfind('(');
  if (open == std::string_view::npos || !templateName.ends_with(')')) return std::string(kDefaultExtension);
  // The length size-open-2 leaves out the closing ")".
  const std::string_view inside = text::Trim(templateName.substr(open + 1, templateName.size() - open - 2));
  const bool usable = !inside.empty() && inside.find_first_of("/\\.") == std::string_view::npos;
  return usable ? text::Lower(inside) : std::string(kDefaultExtension);
}

bool IsMarkupExtension(std::string_view extension) {
  constexpr std::array<std::string_view, 4> kMarkup = {"html", "htm", "xhtml", "xml"};
  // An exact comparison; ReportExtension has already lower-cased the extension.
  return std::find(kMarkup.begin(), kMarkup.end(), extension) != kMarkup.end();
}

TSong AggregateSong(const TListView& view, const TSongs& songs) {
  TSong aggregate;
  bool first = true;
  ForEachSelectedSong(view, songs, [&](const TSong& song) {
    // Duration and size add up over all selected songs.
    aggregate.Performance.Duration += song.Performance.Duration;
    aggregate.Performance.FileSize += song.Performance.FileSize;
    for (TCompactText TSong::*field : {&TSong::Artist, &TSong::Album, &TSong::Year, &TSong::Genre}) {
      // The first song seeds each field, and ShareField then finds it equal, so nothing is cleared
      // for the first song.
      if (first) aggregate.*field = song.*field;
      ShareField(field, song, aggregate);
    }
    first = false;
  });
  return aggregate;
}

std::string BuildReport(const TReportTemplate& reportTemplate, const TListView& view, const TSongs& songs,
                        std::string_view extension) {
  const bool markup = IsMarkupExtension(extension);
  TMaskCounter counter;
  std::string body;
  size_t count = 0;
  ForEachSelectedSong(view, songs, [&](const TSong& song) {
    body += Expand(reportTemplate.Body, song, counter, markup);
    // Advancing after each body gives every song its own counter value.
    counter.Next();
    ++count;
  });
  const TSong aggregate = AggregateSong(view, songs);
  // The header and footer see the counter as the body left it.
  return Expand(WithCount(reportTemplate.Header, count), aggregate, counter, markup) + body +
         Expand(WithCount(reportTemplate.Footer, count), aggregate, counter, markup);
}

// --- Files ---

std::string ReportFileBytes(std::string_view report, std::string_view extension) {
  if (!IsMarkupExtension(extension)) {
    // Code-page bytes are used only when they convert back to exactly the same text; otherwise the
    // text falls through to UTF-8 with a byte-order mark.
    std::string bytes = text::ToCodePage(report);
    if (text::FromCodePage(bytes) == report) return bytes;
  }
  return std::string(text::kUtf8Bom) + std::string(report);
}

TWriteResult WriteReportFile(const std::string& path, std::string_view report, std::string_view extension) {
  const std::string bytes = ReportFileBytes(report, extension);
  TReplaceOptions options;
  options.CreateMissing = true;
  // One region from offset 0 to the end of the file is replaced with the new bytes; CreateMissing
  // lets the file be created when it does not exist.
  const TReplaceResult result = ReplaceFileRegions(path, {{0, kToEndOfFile, bytes}}, options);
  return result.Ok() ? TWriteResult::Success() : TWriteResult::FromError(result.Error);
}

TCurrentFolderScope::TCurrentFolderScope(const std::string& folder) {
  std::error_code error;
  // Errors are swallowed: if the current folder cannot be read, previous_ stays empty and the
  // destructor restores nothing.
  previous_ = std::filesystem::current_path(error).string();
  // An empty folder leaves the current folder unchanged.
  if (!folder.empty()) std::filesystem::current_path(folder, error);
}

TCurrentFolderScope::~TCurrentFolderScope() {
  std::error_code error;
  if (!previous_.empty()) std::filesystem::current_path(previous_, error);
}

}  // namespace bd
