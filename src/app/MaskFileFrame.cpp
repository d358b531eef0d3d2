/*
 * Keeps the text of one mask entry and passes saves and deletions to the saved-mask store. Every
 * change of the text, whether typed, cleared, a deleted selection or an inserted token, goes
 * through SetText, which raises OnChange. Save and Delete do nothing while ButtonsEnabled is
 * false.
 */
#include "app/MaskFileFrame.h"

#include "base/Text.h"

#include <algorithm>
#include <utility>

namespace bd {
namespace {

// The text with the selection, cut to the text's end, replaced by `insert`.
std::string ReplaceSelection(std::string_view text, TTextSelection selection, std::string_view insert) {
  // For "abcd" with Start 1, Length 2 and insert "X": before is "a", rest is "bcd", selected is
  // "bc", and the result is "aXd".
  const std::string_view before = text::Left(text, selection.Start);
  const std::string_view rest = text.substr(before.size());
  const std::string_view selected = text::Left(rest, selection.Length);
  std::string replaced(before);
  replaced += insert;
  replaced += rest.substr(selected.size());
  return replaced;
}

}  // namespace

TfrMaskFile::TfrMaskFile(std::string label) : label_(std::move(label)) {}

void TfrMaskFile::SetText(std::string text) {
  text_ = std::move(text);
  if (OnChange) OnChange();
}

void TfrMaskFile::Save() {
  if (ButtonsEnabled()) masks_.Save(text_);
}

void TfrMaskFile::Delete(TTextSelection selection) {
  if (!ButtonsEnabled()) return;
  // The list is read again first, so a mask saved from another entry counts as listed.
  masks_.ReloadMasks();
  const std::vector<std::string>& listed = masks_.Masks();
  const bool wasListed = std::find(listed.begin(), listed.end(), text_) != listed.end();
  masks_.Delete(text_);
  // Only a text that was on the list loses its selected part; otherwise the text stays as it is.
  if (wasListed) SetText(ReplaceSelection(text_, selection, ""));
}

void TfrMaskFile::Clear() { SetText({}); }

const std::vector<std::string>& TfrMaskFile::TokenButtons() {
  static const std::vector<std::string> tokens{"<artist>", "<title>", "<album>", "<genre>", "<track>", "<year>"};
  return tokens;
}

size_t TfrMaskFile::InsertToken(std::string_view token, TTextSelection selection) {
  // The start is clamped to the text, so for text "ab" with Start 5 and token "<year>" the caret
  // is 2 + 6 = 8.
  const size_t caret = std::min(selection.Start, text::Length(text_)) + text::Length(token);
  SetText(ReplaceSelection(text_, selection, token));
  return caret;
}

}  // namespace bd
