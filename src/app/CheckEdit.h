#pragma once
// The tag editor's field controls without their drawing: a label, a value, and a
// check box shown while several songs are selected. Only a field whose edit control
// is enabled (`FEditing`) is written. A one-line field can also stand for several
// songs that disagree: it then shows its token and offers their values in a list.

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace bd {

class TCustomCheck {
 public:
  enum TKind { ckEdit, ckMemo, ckComboBox };

  // `aTag` is the token standing for each song's own value ("<title>"); empty for the
  // fields that are no masks.
  TCustomCheck(TKind kind, std::string label, std::string aTag = {});

  TKind Kind() const { return kind_; }
  const std::string& Label() const { return label_; }
  const std::string& ATag() const { return aTag_; }

  // Shown: unticked, the edit control disabled; hidden: the edit control enabled.
  void SetCheckBoxVisible(bool visible);
  bool CheckBoxVisible() const { return checkBoxVisible_; }
  // Ticking enables the edit control, unticking disables it.
  void SetChecked(bool checked);
  bool Checked() const { return checked_; }
  // The edit control is enabled: the field will be written.
  bool FEditing() const { return editing_ && enabled_ && visible_; }

  // The whole control, by the editor's mode (a CUE track has no number, VK songs no
  // year); a disabled or hidden field is never written.
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool Enabled() const { return enabled_; }
  void SetVisible(bool visible) { visible_ = visible; }
  bool Visible() const { return visible_; }

  // The value shown, typed by the user or put there by the program; raises OnChange.
  const std::string& Text() const { return text_; }
  void SetText(std::string text);
  // Empty text and no merged values, back to the one-line edit (a combo box keeps its
  // list); raises no OnChange.
  void Clear();

  // Merges the value of a further selected song: a value other than the text turns the
  // field into its list of distinct values with the token as text.
  void SetMany(const std::string& value);
  // The list of values is shown in place of the one-line edit.
  bool ShowsList() const { return showsList_; }
  const std::vector<std::string>& Items() const { return items_; }
  // The list of a combo-box field (the genres); kept when the field is cleared.
  void SetItems(std::vector<std::string> items);

  // The text changed (the editor's live preview).
  std::function<void()> OnChange;

 private:
  void AddItem(const std::string& value);

  TKind kind_;
  std::string label_;
  std::string aTag_;
  bool checkBoxVisible_ = false;
  bool checked_ = false;
  bool editing_ = true;
  bool enabled_ = true;
  bool visible_ = true;
  std::string text_;
  bool showsList_ = false;
  std::vector<std::string> items_;
  // The values merged so far, so that a value is looked up once, not against the list.
  std::unordered_set<std::string> listed_;
};

}  // namespace bd
