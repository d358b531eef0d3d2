/*
 * Holds the state of one tag-editor field. The check box and the enabled and visible flags decide
 * whether the field is written. SetMany merges the values of several selected songs into a list,
 * with the token as the text. Clear empties the field for the next selection.
 */
#include "app/CheckEdit.h"

#include "base/Text.h"

#include <utility>

namespace bd {

TCustomCheck::TCustomCheck(TKind kind, std::string label, std::string aTag)
    : kind_(kind), label_(std::move(label)), aTag_(std::move(aTag)) {}

void TCustomCheck::SetCheckBoxVisible(bool visible) {
  checkBoxVisible_ = visible;
  checked_ = false;
  editing_ = !visible;
}

void TCustomCheck::SetChecked(bool checked) {
  if (!checkBoxVisible_) return;  // without a check box the field is always written
  checked_ = checked;
  editing_ = checked;
}

void TCustomCheck::SetText(std::string text) {
  text_ = std::move(text);
  if (OnChange) OnChange();
}

void TCustomCheck::Clear() {
  text_.clear();
  showsList_ = false;
  if (kind_ == ckComboBox) return;  // the genres stay offered
  items_.clear();
  listed_.clear();
}

void TCustomCheck::SetItems(std::vector<std::string> items) {
  items_ = std::move(items);
  listed_ = {items_.begin(), items_.end()};
}

void TCustomCheck::SetMany(const std::string& value) {
  if (value == text_) return;
  showsList_ = true;
  // Once the token is shown, the earlier text has already been merged. For example, with text "A",
  // SetMany("B") lists A and B and then shows the token.
  if (text_ != aTag_) AddItem(text_);
  AddItem(value);
  if (text_ != aTag_) SetText(aTag_);
}

void TCustomCheck::AddItem(const std::string& value) {
  if (text::Trim(value).empty() || !listed_.insert(value).second) return;
  items_.push_back(value);
}

}  // namespace bd
