// Tags from file names: cutting a text by mask, and the saved masks.

#include "operations/TagGenerator.h"

#include "ParseFixtures.h"
#include "base/BrevantDurovaConfig.h"
#include "model/SongListView.h"
#include "operations/MaskFile.h"

#include <gtest/gtest.h>

namespace bd {
namespace {

using test::OldTags;
using test::TSix;

struct TParseCase {
  const char* Mask;
  const char* Text;
  // The row's six values after the mask is parsed onto OldTags.
  TSix Expected;
};

// Fields the mask does not name keep their old values, and so do fields the text runs out before.
// The last token takes the rest of the text. An unknown token such as <x> takes a piece and sets
// nothing. Token names ignore letter case. In these cases reg2 raises letters and reg4 capitalises
// each word. An empty piece empties its field. An empty mask or an empty text changes nothing.
const TParseCase kParseCases[] = {
    {"<track> - <artist> - <title>",
     "03 - Queen - Bohemian Rhapsody",
     {"03", "Bohemian Rhapsody", "Queen", "Old album", "1999", "Pop"}},
    {"<track> - <artist> - <title>", "03 - Queen", {"03", "Old title", "Queen", "Old album", "1999", "Pop"}},
    {"<track>. <title>", "07. Intro", {"07", "Intro", "Old artist", "Old album", "1999", "Pop"}},
    {"<track>. <title>", "07. Intro. Reprise", {"07", "Intro. Reprise", "Old artist", "Old album", "1999", "Pop"}},
    {"<x> - <title>", "Side A - Song", {"9", "Song", "Old artist", "Old album", "1999", "Pop"}},
    {"<artist reg2> - <title>",
     "queen - bohemian rhapsody",
     {"9", "bohemian rhapsody", "QUEEN", "Old album", "1999", "Pop"}},
    // Only the first modifier may change the case.
    {"<artist 2d reg2> - <title>", "queen - song", {"9", "song", "queen", "Old album", "1999", "Pop"}},
    {"<ARTIST> - <Title reg4>", "кино - группа крови", {"9", "Группа Крови", "кино", "Old album", "1999", "Pop"}},
    // Every separator is searched from the start: the dash inside the first piece is
    // taken before the underscore.
    {"<track>_<artist> - <title>", "A - B_C - D", {"A", "C - D", "B", "Old album", "1999", "Pop"}},
    // A text that begins with a separator gives no empty first piece.
    {"(<track>) <title>", "(03) Song", {"03", "Song", "Old artist", "Old album", "1999", "Pop"}},
    {"<track> - <artist> - <title>", "03 -  - Song", {"03", "Song", "", "Old album", "1999", "Pop"}},
    {"<year>-<album>-<genre>", "1975-A Night-Rock", {"9", "Old title", "Old artist", "A Night", "1975", "Rock"}},
    // The text after the last token separates nothing.
    {"<track>-<title>_", "01-A_B", {"01", "A_B", "Old artist", "Old album", "1999", "Pop"}},
    // A "<" without ">" is no token.
    {"<track> - <title", "03 - Song", {"03 - Song", "Old title", "Old artist", "Old album", "1999", "Pop"}},
    {"", "03 - Song", {"9", "Old title", "Old artist", "Old album", "1999", "Pop"}},
    {"<track> - <title>", "", {"9", "Old title", "Old artist", "Old album", "1999", "Pop"}},
};

TEST(ParseByMaskTest, CutsTheTextAtTheMasksSeparators) {
  for (const TParseCase& parse : kParseCases) {
    // Every case starts from fresh old tags, so one case cannot leak into the next.
    TSong song = OldTags();
    ParseByMask(parse.Mask, parse.Text, song);
    EXPECT_EQ(FileSongSubItems(song), parse.Expected) << parse.Mask << " on " << parse.Text;
  }
}

TEST(MaskFileTest, CommaTextGivesBackEveryMask) {
  const std::vector<std::vector<std::string>> lists = {
      {"<track 2d>-<title>", "<artist> - <title>", "a,b", "say \"hi\"", "\"", "\"\"", "tab\there", ""},
      {"", ""},
      {"<track>"},
      {},
  };
  // Each list must come back unchanged, including commas, quotes, tabs, empty masks and an empty
  // list.
  for (const auto& masks : lists) EXPECT_EQ(CommaTextToMasks(MasksToCommaText(masks)), masks);
  // A mask holding a blank or a quote is quoted, with inner quotes doubled. "<track>" stays bare.
  EXPECT_EQ(MasksToCommaText({"<track>", "<artist> - <title>", "a\"b"}), "<track>,\"<artist> - <title>\",\"a\"\"b\"");
  // Empty text between commas gives an empty mask. Text after a closing quote joins that piece,
  // and an unclosed quote runs to the end.
  EXPECT_EQ(CommaTextToMasks("a,,\"b,c\"x,\"open"), (std::vector<std::string>{"a", "", "b,cx", "open"}));
}

class MaskFileSettingsTest : public ::testing::Test {
 protected:
  // The masks live in the shared Settings under Main/Masks, emptied before and after each test.
  void SetUp() override { Settings().LoadFromText(""); }
  void TearDown() override { Settings().LoadFromText(""); }
};

TEST_F(MaskFileSettingsTest, EveryEntrySharesTheSortedList) {
  TMaskFile first;
  TMaskFile second;
  first.Save("<track> - <title>");
  second.Save("<artist> - <title>");  // not reloaded since the first saved
  second.Save("<artist> - <title>");
  // Save merges with the stored list: second includes first's mask, does not repeat its own, and
  // keeps the list sorted.
  EXPECT_EQ(second.Masks(), (std::vector<std::string>{"<artist> - <title>", "<track> - <title>"}));
  EXPECT_EQ(Settings().ReadString("Main", "Masks", ""), "\"<artist> - <title>\",\"<track> - <title>\"");
  // first sees second's mask only after reloading.
  first.ReloadMasks();
  EXPECT_EQ(first.Masks(), second.Masks());

  first.Delete("<track> - <title>");
  // Deleting a mask that is not listed changes nothing.
  first.Delete("not listed");
  EXPECT_EQ(first.Masks(), (std::vector<std::string>{"<artist> - <title>"}));
  // A new TMaskFile reads the current stored list.
  EXPECT_EQ(TMaskFile().Masks(), first.Masks());
}

TEST_F(MaskFileSettingsTest, ButtonsNeedAMaskThatIsNotBlank) {
  // A mask that is empty or only blanks enables no button. Blanks around real text are allowed.
  EXPECT_FALSE(TMaskFile::CanEdit(""));
  EXPECT_FALSE(TMaskFile::CanEdit(" \t "));
  EXPECT_TRUE(TMaskFile::CanEdit(" <title> "));
}

}  // namespace
}  // namespace bd
