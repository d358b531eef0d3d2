// The tag editor's field controls: which field is written, and how the values of
// several songs merge into one field.

#include "app/CheckEdit.h"

#include <gtest/gtest.h>

namespace bd {
namespace {

using Names = std::vector<std::string>;

// The test walks FEditing through its cases. With no check box the field is written whatever
// Checked says. Once the box shows, the field is written only while the box is ticked, the field
// is enabled and the field is visible.
TEST(CheckEdit, OnlyAnEnabledVisibleFieldWhoseBoxIsTickedOrHiddenIsWritten) {
  TCustomCheck field(TCustomCheck::ckEdit, "Название:", "<title>");
  EXPECT_TRUE(field.FEditing()) << "one song: no check box, always written";
  field.SetChecked(false);
  EXPECT_TRUE(field.FEditing()) << "there is no box to untick";

  // Showing the box leaves it unticked, so FEditing stays false until SetChecked(true).
  field.SetCheckBoxVisible(true);
  EXPECT_FALSE(field.Checked());
  EXPECT_FALSE(field.FEditing());
  field.SetChecked(true);
  EXPECT_TRUE(field.FEditing());
  field.SetEnabled(false);
  EXPECT_FALSE(field.FEditing()) << "a mode without the field";
  field.SetEnabled(true);
  field.SetVisible(false);
  EXPECT_FALSE(field.FEditing()) << "a hidden field";
  field.SetVisible(true);

  // Showing the box again unticks it even though it was ticked before. Hiding the box makes the
  // field written again, whatever the tick.
  field.SetCheckBoxVisible(true);
  EXPECT_FALSE(field.FEditing()) << "a new selection unticks the box";
  field.SetCheckBoxVisible(false);
  EXPECT_TRUE(field.FEditing());
}

// One merge scenario for a fresh field. The first of Values goes in through SetText and the rest
// through SetMany. Text and Items are the results expected, and ShowsList must be true exactly
// when Items is non-empty.
struct TMergeCase {
  const char* Name;
  Names Values;  // the first fills the field, the others merge
  std::string Text;
  Names Items;
};

// Worked case: B, A, B, C, A gives Text "<title>" and Items B, A, C, each in the order it first
// appears. A first value equal to the token is not listed, but a later value equal to it is.
TEST(CheckEdit, SetManyShowsTheTokenAndListsEachDistinctValueOnce) {
  const TMergeCase cases[] = {
      {"agreeing songs show their value", {"A", "A", "A"}, "A", {}},
      {"two titles", {"A", "B"}, "<title>", {"A", "B"}},
      {"repeats listed once, in order", {"B", "A", "B", "C", "A"}, "<title>", {"B", "A", "C"}},
      {"blank values are not offered", {"", "A", "  ", "B"}, "<title>", {"A", "B"}},
      {"a first value that is the token", {"<title>", "A"}, "<title>", {"A"}},
      {"a later value equal to the token", {"A", "<title>", "B"}, "<title>", {"A", "<title>", "B"}},
  };
  // Each case gets a new field, so no list carries over from the case before.
  for (const TMergeCase& c : cases) {
    TCustomCheck field(TCustomCheck::ckEdit, "Название:", "<title>");
    field.SetText(c.Values.front());
    for (size_t i = 1; i < c.Values.size(); ++i) field.SetMany(c.Values[i]);
    EXPECT_EQ(field.Text(), c.Text) << c.Name;
    EXPECT_EQ(field.Items(), c.Items) << c.Name;
    EXPECT_EQ(field.ShowsList(), !c.Items.empty()) << c.Name;
  }
}

TEST(CheckEdit, ClearingEmptiesTheValuesButAComboKeepsItsList) {
  TCustomCheck title(TCustomCheck::ckEdit, "Название:", "<title>");
  title.SetText("A");
  title.SetMany("B");
  title.Clear();
  EXPECT_EQ(title.Text(), "");
  EXPECT_FALSE(title.ShowsList());
  EXPECT_TRUE(title.Items().empty());
  // After Clear, a new SetText and SetMany pair lists only B and A, so the earlier A from before
  // the clear is gone.
  title.SetText("B");
  title.SetMany("A");
  EXPECT_EQ(title.Items(), (Names{"B", "A"})) << "values of the last selection are forgotten";

  TCustomCheck genre(TCustomCheck::ckComboBox, "Жанр:", "<genre>");
  genre.SetItems({"Blues", "Rock"});
  genre.SetText("Rock");
  genre.Clear();
  EXPECT_EQ(genre.Text(), "");
  EXPECT_EQ(genre.Items(), (Names{"Blues", "Rock"}));
}

// OnChange records Text at each call. SetText fires with "1990", and SetMany with the same value
// fires nothing. The first differing value switches the text to the token and fires. A third value
// only adds to the list and fires nothing, and Clear fires nothing.
TEST(CheckEdit, TheProgramsTextsRaiseOnChangeButClearingDoesNot) {
  TCustomCheck field(TCustomCheck::ckEdit, "Год:", "<year>");
  std::vector<std::string> seen;
  field.OnChange = [&] { seen.push_back(field.Text()); };
  field.SetText("1990");
  field.SetMany("1990");
  field.SetMany("1991");
  field.SetMany("1992");
  field.Clear();
  EXPECT_EQ(seen, (Names{"1990", "<year>"}));
}

}  // namespace
}  // namespace bd
