// The mask entry: the saved masks shared by every entry, its buttons, and the token
// buttons that write at the caret.

#include "app/MaskFileFrame.h"

#include "base/BrevantDurovaConfig.h"

#include <gtest/gtest.h>

namespace bd {
namespace {

using Masks = std::vector<std::string>;

// Settings is global, so it is emptied before and after each test to keep saved masks from leaking
// between tests.
class MaskFileFrameTest : public ::testing::Test {
 protected:
  void SetUp() override { Settings().LoadFromText(""); }
  void TearDown() override { Settings().LoadFromText(""); }
};

// The default label is "Маска файла". Save puts a new mask at the front and ignores one already
// listed. Settings stores the list as comma-separated items, quoted when they hold spaces or
// commas and bare otherwise, as the delete test's stored <title> shows.
TEST_F(MaskFileFrameTest, AMaskSavedInOneEntryIsOfferedByAnotherWhenItsListOpens) {
  TfrMaskFile fileNames;
  TfrMaskFile lines("Маска строки");
  EXPECT_EQ(lines.Label(), "Маска строки");
  EXPECT_EQ(fileNames.Label(), "Маска файла");

  fileNames.SetText("<track> - <title>");
  fileNames.Save();
  fileNames.SetText("<artist>, <album>");
  fileNames.Save();
  fileNames.Save();  // listed already: not twice
  EXPECT_EQ(fileNames.Masks(), (Masks{"<artist>, <album>", "<track> - <title>"}));
  EXPECT_EQ(Settings().ReadString("Main", "Masks", ""), "\"<artist>, <album>\",\"<track> - <title>\"");

  // An entry reads the masks only when it is made or on ReloadMasks.
  EXPECT_TRUE(lines.Masks().empty()) << "read when it was made";
  lines.ReloadMasks();
  EXPECT_EQ(lines.Masks(), fileNames.Masks());
  EXPECT_EQ(TfrMaskFile().Masks(), fileNames.Masks()) << "a new entry reads them at once";
}

TEST_F(MaskFileFrameTest, TheButtonsActOnlyOnATextThatIsNotBlank) {
  TfrMaskFile entry;
  // Whitespace-only text disables the buttons, and Save then writes nothing, so the key stays
  // absent.
  for (const char* blank : {"", "   ", "\t"}) {
    entry.SetText(blank);
    EXPECT_FALSE(entry.ButtonsEnabled()) << '"' << blank << '"';
    entry.Save();
  }
  EXPECT_EQ(Settings().ReadString("Main", "Masks", "none"), "none");
  entry.SetText(" <title> ");
  EXPECT_TRUE(entry.ButtonsEnabled());
  entry.Clear();
  EXPECT_EQ(entry.Text(), "");
}

TEST_F(MaskFileFrameTest, DeleteTakesAListedMaskOffTheListWithTheSelectedText) {
  Settings().WriteString("Main", "Masks", "<title>,\"<track> - <title>\"");
  TfrMaskFile entry;
  entry.SetText("<track> - <title>");
  // Deleting the listed text removes it from the entry and from Settings, and the text becomes the
  // remaining mask.
  entry.Delete({0, 10});
  EXPECT_EQ(entry.Masks(), (Masks{"<title>"}));
  EXPECT_EQ(Settings().ReadString("Main", "Masks", ""), "<title>");
  EXPECT_EQ(entry.Text(), "<title>");

  entry.SetText("<year>");
  entry.Delete({0, 6});
  EXPECT_EQ(entry.Text(), "<year>") << "not listed: the text stays";
  EXPECT_EQ(entry.Masks(), (Masks{"<title>"}));
}

// A selection is a start and a length in characters. The returned caret is start plus token
// length: 7 + 7 = 14 for the Cyrillic case. The start of 10 past "abc" is cut to 3, giving 3 + 7 =
// 10.
TEST_F(MaskFileFrameTest, ATokenReplacesTheSelectionAndLeavesTheCaretAfterIt) {
  struct Case {
    std::string Text;
    TTextSelection Selection;
    std::string Expected;
    size_t Caret;
  };
  const Case cases[] = {
      {"", {0, 0}, "<title>", 7},
      {" - ", {0, 0}, "<title> - ", 7},
      {"<track> - ", {10, 0}, "<track> - <title>", 17},
      {"Трек - x", {7, 1}, "Трек - <title>", 14},  // counted in characters, not bytes
      {"Трек - x", {0, 4}, "<title> - x", 7},
      {"abc", {10, 5}, "abc<title>", 10},  // a selection past the end is cut to it
  };
  for (const Case& c : cases) {
    TfrMaskFile entry;
    entry.SetText(c.Text);
    EXPECT_EQ(entry.InsertToken("<title>", c.Selection), c.Caret) << c.Text;
    EXPECT_EQ(entry.Text(), c.Expected) << c.Text;
  }
  EXPECT_EQ(TfrMaskFile::TokenButtons(), (Masks{"<artist>", "<title>", "<album>", "<genre>", "<track>", "<year>"}));
}

// OnChange fires for SetText, InsertToken and Clear, each time after the text has already changed.
TEST_F(MaskFileFrameTest, EveryChangeOfTheTextIsTold) {
  TfrMaskFile entry;
  std::vector<std::string> told;
  entry.OnChange = [&] { told.push_back(entry.Text()); };
  entry.SetText("<artist>");
  entry.InsertToken(" <title>", {8, 0});
  entry.Clear();
  EXPECT_EQ(told, (Masks{"<artist>", "<artist> <title>", ""}));
}

}  // namespace
}  // namespace bd
