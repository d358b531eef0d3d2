/*
 * Turns a mask into a list of tokens, each holding the literal separator before it, a pointer to a
 * song field and a case mode. Parse calls Values, which replaces the first occurrence of each
 * separator, in token order and searched from the text's start, with a line break. It then splits
 * the text into lines and assigns them to tokens by position. Text after the mask's last token is
 * never kept as a separator.
 */
#include "operations/TagGenerator.h"

#include "base/Text.h"
#include "operations/TagNameGen.h"

namespace bd {
namespace {

int CaseModeOf(std::string_view modifier) {
  for (int mode = 1; mode <= 4; ++mode)
    if (modifier == "reg" + std::to_string(mode)) return mode;
  return 0;
}

const TRowField* RowFieldNamed(std::string_view token) {
  for (const TRowField& field : kRowFields)
    if (field.Token == token) return &field;
  return nullptr;
}

}  // namespace

TParseMask::TParseMask(std::string_view mask) {
  size_t position = 0;
  for (;;) {
    const size_t open = mask.find('<', position);
    const size_t close = open == std::string_view::npos ? open : mask.find('>', open + 1);
    // Parsing stops at the first "<" with no ">" after it. For example, in "<track> - <title>.mp3"
    // the trailing ".mp3" is dropped and gives no token.
    if (close == std::string_view::npos) return;
    AddToken(mask.substr(position, open - position), mask.substr(open + 1, close - open - 1));
    position = close + 1;
  }
}

void TParseMask::Parse(std::string_view text, TSong& song) const {
  const std::vector<std::string> values = Values(std::string(text));
  for (size_t i = 0; i < tokens_.size() && i < values.size(); ++i) {
    const TToken& token = tokens_[i];
    if (token.Field == nullptr) continue;  // a piece that is skipped
    // Values beyond the token count are ignored, and tokens beyond the value count leave their
    // fields as they were.
    song.*token.Field = token.CaseMode == 0 ? values[i] : ChangeCase(values[i], token.CaseMode);
  }
}

void TParseMask::AddToken(std::string_view separator, std::string_view written) {
  const TMaskToken token = ParseMaskToken(written);
  const TRowField* field = RowFieldNamed(token.Name);
  // Only the first modifier sets the case mode; an unknown token name stores a null field and so
  // skips its piece.
  tokens_.push_back({std::string(separator), field ? field->Field : nullptr,
                     token.Modifiers.empty() ? 0 : CaseModeOf(token.Modifiers.front())});
}

// Each separator's first occurrence, counted from the start of the text as it stands,
// becomes a line break; the lines are the values.
std::vector<std::string> TParseMask::Values(std::string text) const {
  for (const TToken& token : tokens_) {
    // An empty separator, as for the mask's first token or adjacent tokens, adds no break. For
    // example "<track> - <title>" on "01 - Song" gives "01\nSong", which splits into "01" and
    // "Song".
    if (token.Separator.empty()) continue;
    const size_t found = text.find(token.Separator);
    if (found != std::string::npos) text.replace(found, token.Separator.size(), "\n");
  }
  std::vector<std::string> values = text::SplitLines(text);
  // The text began with a separator.
  if (!values.empty() && values.front().empty()) values.erase(values.begin());
  return values;
}

void ParseByMask(std::string_view mask, std::string_view text, TSong& song) { TParseMask(mask).Parse(text, song); }

}  // namespace bd
