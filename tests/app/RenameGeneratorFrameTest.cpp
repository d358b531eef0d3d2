// New file names by mask: the preview in the song list, the renaming and the FILE of
// CUE tracks.

#include "app/RenameGeneratorFrame.h"

#include "FolderNames.h"
#include "ScriptedUI.h"
#include "TestSupport.h"
#include "base/BrevantDurovaConfig.h"
#include "base/Text.h"
#include "model/CueSongs.h"
#include "model/MetaData.h"
#include "model/SongListView.h"
#include "operations/ReplaceText.h"

#include <filesystem>
#include <functional>
#include <set>

#include <gtest/gtest.h>

namespace bd {
namespace {

namespace fs = std::filesystem;
using test::NamesIn;
using test::ReadWholeFile;
using test::TTempDir;

// Only artist, title and track are set; every other tag keeps its default, so a mask using another
// token yields an empty value.
TSong Tags(std::string artist, std::string title, std::string track = "") {
  TSong song;
  song.Artist = std::move(artist);
  song.Title = std::move(title);
  song.Track = std::move(track);
  return song;
}

// Each test starts with empty settings, empty replacement tables and the windows-1251 code page,
// which the non-Unicode cases go through: it holds Cyrillic letters such as Ё but not ☃.
class RenameGeneratorFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings().LoadFromText("");
    ReplaceTables().LoadFromText("");
    text::SetCodePage("windows-1251");
  }

  // A song row for a file in the album folder holding its own name, so that a lost or
  // swapped file shows.
  int AddSong(const std::string& fileName, TSong tags, bool selected = true) {
    // The file is created under the album folder before the row exists, so renames act on real
    // files and the song's FileName is the full path.
    tags.FileName = dir.WriteFile("album/" + fileName, "audio of " + fileName);
    songs.push_back(tags);
    TListItem row;
    row.Caption = fileName;
    row.SubItems = FileSongSubItems(tags);
    // Data is the 1-based index of the song in songs: the first AddSong stores 1, the second 2,
    // matching the Data of 1 in the preview rows and i + 1 in the CUE test.
    row.Data = static_cast<int>(songs.size());
    row.Selected = selected;
    return view.Add(std::move(row));
  }

  // Album returns the folder that AddSong writes into, used to build the expected full paths.
  std::string Album() const { return dir / "album"; }
  std::string Caption(int row) const { return view.Caption(row); }

  TTempDir dir;
  test::TScriptedInterface ui;
  // The view uses the same columns as FileSongSubItems, so a row's sub-items can be compared with
  // FileSongSubItems(tags).
  TListView view{FileSongColumns()};
  TSongs songs;
};

// One preview case: a trace name, the file's current name, its tags, the options applied to the
// generator before ReadFiles, and the caption the row must then show.
struct TPreviewCase {
  const char* Name;
  std::string FileName;
  TSong Tags;
  std::function<void(TfrRenameGenerator&)> Options;
  std::string Caption;
};

// The mask is captured by value, so the returned function stays valid after the caller's string is
// gone.
std::function<void(TfrRenameGenerator&)> MaskOnly(std::string mask) {
  return [mask](TfrRenameGenerator& generator) { generator.SetMask(mask); };
}

// Each case has its own settings, view and generator; the file path under /music/ need not exist,
// since a preview only changes captions. The expected captions show the extension always
// lower-cased, "7/12" giving track 7, the digit count from SetIndexFrmNmTrk overriding the "2d" in
// the token, and an empty mask or empty value keeping the old base name.
TEST_F(RenameGeneratorFrameTest, PreviewBuildsOnePlainNameInTheSongsFolder) {
  const std::string thirty = "abcdefghijabcdefghijabcdefghij";
  const std::string cyrillicThirty = "абвгдежзийабвгдежзийабвгдежзий";
  const TPreviewCase cases[] = {
      {"slash in a value", "old.mp3", Tags("AC/DC", "Title"), MaskOnly("<artist> - <title>"), "AC_DC - Title.mp3"},
      {"token names in any case", "old.mp3", Tags("AC/DC", "Back in Black"), MaskOnly("<Artist> - <TITLE>"),
       "AC_DC - Back in Black.mp3"},
      {"backslash in the mask", "old.mp3", Tags("Queen", "Title"), MaskOnly("<artist>\\<title>"), "Queen_Title.mp3"},
      {"slash in the mask", "old.mp3", Tags("Queen", "Title"), MaskOnly("<artist>/<title>"), "Queen_Title.mp3"},
      {"every character names may not hold", "old.mp3", Tags("a\\b/c:d*e?f\"g<h>i|j\tk\nl", ""), MaskOnly("<artist>"),
       "a_b_c_d_e_f_g_h_i_j_k_l.mp3"},
      {"another replacement character", "old.mp3", Tags("AC/DC", "Title"),
       [](TfrRenameGenerator& g) {
         g.SetMask("<artist> - <title>");
         // SetReplaceSymbol returns true when it accepts the character; here "+" replaces the
         // default '_'.
         EXPECT_TRUE(g.SetReplaceSymbol("+"));
       },
       "AC+DC - Title.mp3"},
      {"two digits by default", "old.mp3", Tags("", "Title", "7/12"), MaskOnly("<track> <title>"), "07 Title.mp3"},
      {"track format 00x", "old.mp3", Tags("", "Title", "7"),
       [](TfrRenameGenerator& g) {
         g.SetMask("<track> <title>");
         // Digit count 3 pads to three places: track "7" becomes "007"; count 1 (below) drops
         // padding, so "07" becomes "7".
         g.SetIndexFrmNmTrk(3);
       },
       "007 Title.mp3"},
      {"the format's width comes last", "old.mp3", Tags("", "Title", "7"),
       [](TfrRenameGenerator& g) {
         g.SetMask("<track 2d> <title>");
         g.SetIndexFrmNmTrk(3);
       },
       "007 Title.mp3"},
      {"track format x", "old.mp3", Tags("", "Title", "07"),
       [](TfrRenameGenerator& g) {
         g.SetMask("<track 2d> <title>");
         g.SetIndexFrmNmTrk(1);
       },
       "7 Title.mp3"},
      {"an empty mask keeps the name", "Song.MP3", Tags("A", "B"), MaskOnly(""), "Song.mp3"},
      {"an empty value keeps the name", "old.mp3", Tags("A", ""), MaskOnly("<title>"), "old.mp3"},
      {"an empty mask still takes case and cut", "Song name.MP3", Tags("A", "B"),
       [](TfrRenameGenerator& g) {
         // Case index 2 is upper case; with the cut at 4, "Song name" becomes "Song" and then
         // "SONG", so both apply even when no mask is set.
         g.RegRep().SetRegIndex(2);
         g.SetCutNames(true);
         g.SetCutLength(4);
       },
       "SONG.mp3"},
      {"cut at 10", "old.mp3", Tags("", thirty),
       [](TfrRenameGenerator& g) {
         g.SetMask("<title>");
         g.SetCutNames(true);
         g.SetCutLength(10);
       },
       "abcdefghij.mp3"},
      {"the cut counts characters", "old.mp3", Tags("", cyrillicThirty),
       [](TfrRenameGenerator& g) {
         g.SetMask("<title>");
         g.SetCutNames(true);
         g.SetCutLength(10);
       },
       "абвгдежзий.mp3"},
      {"the length is off unless the cut is down", "old.mp3", Tags("", thirty),
       [](TfrRenameGenerator& g) {
         g.SetMask("<title>");
         // The cut length alone does nothing; SetCutNames(true) has to be on as well, so the
         // thirty letters are kept.
         g.SetCutLength(10);
       },
       thirty + ".mp3"},
      {"blanks trimmed", "old.mp3", Tags("", "  Intro  "), MaskOnly("<title>"), "Intro.mp3"},
      {"no blank left by the cut", "old.mp3", Tags("", "Intro to the album"),
       [](TfrRenameGenerator& g) {
         g.SetMask("<title>");
         g.SetCutNames(true);
         // Cutting "Intro to the album" at 6 leaves "Intro " and the trailing blank is then
         // trimmed, giving "Intro".
         g.SetCutLength(6);
       },
       "Intro.mp3"},
      {"Cyrillic upper case", "old.mp3", Tags("Кино", "группа крови"),
       [](TfrRenameGenerator& g) {
         g.SetMask("<artist> - <title>");
         g.RegRep().SetRegIndex(2);
       },
       "КИНО - ГРУППА КРОВИ.mp3"},
      {"Cyrillic lower case", "old.mp3", Tags("КИНО", "Группа Крови"),
       [](TfrRenameGenerator& g) {
         g.SetMask("<artist> - <title>");
         g.RegRep().SetRegIndex(1);
       },
       "кино - группа крови.mp3"},
      {"Cyrillic words capitalised", "old.mp3", Tags("кино", "группа крови"),
       [](TfrRenameGenerator& g) {
         g.SetMask("<artist> - <title>");
         g.RegRep().SetRegIndex(4);
       },
       "Кино - Группа Крови.mp3"},
      {"Unicode names by default", "old.mp3", Tags("", "Ёлка ☃"), MaskOnly("<title>"), "Ёлка ☃.mp3"},
      {"through the code page", "old.mp3", Tags("", "Ёлка ☃"),
       [](TfrRenameGenerator& g) {
         g.SetMask("<title>");
         // With Unicode names off, "Ё" is in the code page and kept, while "☃" becomes the code
         // page's substitute, which is then replaced like any other forbidden character.
         g.SetUnicodeNames(false);
       },
       "Ёлка _.mp3"},
      {"the code page's substitute is replaced too", "old.mp3", Tags("", "Ёлка ☃"),
       [](TfrRenameGenerator& g) {
         g.SetMask("<title>");
         g.SetUnicodeNames(false);
         g.SetReplaceSymbol("-");
       },
       "Ёлка -.mp3"},
  };
  // Settings are cleared on each pass because options such as SetIndexFrmNmTrk write to them (see
  // the end of the settings test) and would otherwise carry into the next case.
  for (const TPreviewCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Settings().LoadFromText("");
    TListView caseView(FileSongColumns());
    TSongs caseSongs{c.Tags};
    caseSongs[0].FileName = "/music/" + c.FileName;
    // The row's fields are caption, kind (0 here, liCueTrack in the CUE test), sub-items, Data 1
    // pointing at the only song, and selected.
    caseView.Add({c.FileName, 0, FileSongSubItems(c.Tags), 1, true});
    TfrRenameGenerator generator;
    c.Options(generator);
    generator.ReadFiles(caseView, caseSongs);
    EXPECT_EQ(caseView.Caption(0), c.Caption);
    EXPECT_EQ(caseView.SubItems(0), FileSongSubItems(c.Tags)) << "only the caption previews";
  }
}

// The "Short" table turns "featuring" into "feat." and only then does upper case apply, so the
// result is "A FEAT. B"; UpdateReplaceText loads the table names and CheckByName ticks one of
// them.
TEST_F(RenameGeneratorFrameTest, TablesComeBeforeTheCaseChoice) {
  ReplaceTables().LoadFromText("[Short]\r\nfeaturing=feat.\r\n");
  AddSong("old.mp3", Tags("A featuring B", ""));
  TfrRenameGenerator generator;
  generator.RegRep().UpdateReplaceText();
  ASSERT_TRUE(generator.RegRep().CheckByName("Short"));
  generator.RegRep().SetRegIndex(2);
  generator.SetMask("<artist>");
  generator.ReadFiles(view, songs);
  EXPECT_EQ(Caption(0), "A FEAT. B.mp3");
}

// <num> counts selected rows only: the third row gets 02 because the unselected second row
// consumes no number, and that row shows only its extension lower-cased.
TEST_F(RenameGeneratorFrameTest, OnlySelectedRowsAreNumberedAndRenamed) {
  AddSong("a.MP3", Tags("", "First"));
  AddSong("b.MP3", Tags("", "Skipped"), false);
  AddSong("c.mp3", Tags("", "Third"));
  TfrRenameGenerator generator;
  generator.SetMask("<num 2d> <title>");
  generator.ReadFiles(view, songs);
  EXPECT_EQ(Caption(0), "01 First.mp3");
  EXPECT_EQ(Caption(1), "b.mp3");
  EXPECT_EQ(Caption(2), "02 Third.mp3");
  EXPECT_EQ(generator.CueText(), "01 First.mp3") << "the first selected row's name";
}

// After ReadFiles has bound the view, each setter refreshes the captions by itself, without
// another ReadFiles call.
TEST_F(RenameGeneratorFrameTest, EveryChangeShowsAtOnce) {
  AddSong("old.mp3", Tags("Queen", "Title"));
  TfrRenameGenerator generator;
  generator.ReadFiles(view, songs);
  EXPECT_EQ(Caption(0), "old.mp3");
  generator.SetMask("<artist>");
  EXPECT_EQ(Caption(0), "Queen.mp3");
  generator.RegRep().SetRegIndex(2);
  EXPECT_EQ(Caption(0), "QUEEN.mp3");
  generator.SetCutNames(true);
  generator.SetCutLength(2);
  EXPECT_EQ(Caption(0), "QU.mp3");
}

// Lines go to selected rows in turn, so the unselected row takes no line and the fourth row finds
// none left; the slash in the second line is replaced. A missing file leaves the system's reason
// in error.
TEST_F(RenameGeneratorFrameTest, ImportedLinesGoToTheSelectedRowsInTurn) {
  const std::string lines = dir.WriteFile("names.txt", "First line\r\nSecond/line\r\n");
  AddSong("a.mp3", Tags("", ""));
  AddSong("skipped.mp3", Tags("", ""), false);
  AddSong("b.mp3", Tags("", ""));
  AddSong("c.mp3", Tags("", ""));
  TfrRenameGenerator generator;
  std::string error;
  ASSERT_TRUE(generator.OpenTextFile(lines, error)) << error;
  generator.SetLayer(TfrRenameGenerator::lrImport);
  generator.ReadFiles(view, songs);
  EXPECT_EQ(Caption(0), "First line.mp3");
  EXPECT_EQ(Caption(1), "skipped.mp3");
  EXPECT_EQ(Caption(2), "Second_line.mp3");
  EXPECT_EQ(Caption(3), "c.mp3") << "beyond the last line a row keeps its name";

  EXPECT_FALSE(generator.OpenTextFile(dir / "missing.txt", error));
  EXPECT_EQ(error, "No such file or directory");
}

// An empty FileChoices stands for a cancelled dialog; an unreadable choice is reported with its
// path and the system's reason, leaves captions and TextFilePath unchanged, and a later
// ReloadTextFile reads the chosen file again from disk.
TEST_F(RenameGeneratorFrameTest, TextFileChosenInTheDialogIsImportedAndAnUnreadableOneReported) {
  const std::string lines = dir.WriteFile("names.txt", "Chosen\r\n");
  AddSong("a.mp3", Tags("", ""));
  TfrRenameGenerator generator;
  generator.SetLayer(TfrRenameGenerator::lrImport);
  generator.ReadFiles(view, songs);

  EXPECT_FALSE(generator.OpenTextFileFromDialog()) << "cancelled";
  // Each pushed entry answers one dialog, consumed in order.
  ui.FileChoices.push_back({dir / "missing.txt"});
  EXPECT_FALSE(generator.OpenTextFileFromDialog());
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Text, dir / "missing.txt" + ": No such file or directory");
  EXPECT_EQ(ui.Messages[0].Caption, "Ошибка");
  EXPECT_EQ(Caption(0), "a.mp3");
  EXPECT_TRUE(generator.TextFilePath().empty()) << "nothing to edit";

  ui.FileChoices.push_back({lines});
  EXPECT_TRUE(generator.OpenTextFileFromDialog());
  EXPECT_EQ(Caption(0), "Chosen.mp3");
  EXPECT_EQ(generator.TextFilePath(), lines);

  dir.WriteFile("names.txt", "Edited\r\n");
  std::string error;
  ASSERT_TRUE(generator.ReloadTextFile(error)) << error;
  EXPECT_EQ(Caption(0), "Edited.mp3") << "read again after editing";
}

// Only selected rows are moved; each moved song's FileName follows its file, and the "audio of"
// contents prove no two files were swapped. The upper-case ".MP3" is lower-cased on disk too.
TEST_F(RenameGeneratorFrameTest, RenamesTheSelectedFilesAndTheSongsFollow) {
  AddSong("01.MP3", Tags("Queen", "One"));
  AddSong("02.mp3", Tags("Queen", "Two"), false);
  AddSong("03.mp3", Tags("Queen", "Three"));
  TfrRenameGenerator generator;
  generator.SetMask("<artist> - <title>");
  generator.ReadFiles(view, songs);
  ASSERT_TRUE(generator.RenameFiles(view, songs).Empty());
  EXPECT_EQ(NamesIn(Album()), (std::set<std::string>{"Queen - One.mp3", "02.mp3", "Queen - Three.mp3"}));
  EXPECT_EQ(songs[0].FileName, Album() + "/Queen - One.mp3");
  EXPECT_EQ(songs[1].FileName, Album() + "/02.mp3");
  EXPECT_EQ(ReadWholeFile(songs[0].FileName.str()), "audio of 01.MP3");
  EXPECT_EQ(ReadWholeFile(songs[2].FileName.str()), "audio of 03.mp3");
  EXPECT_TRUE(ui.Messages.empty());
}

// The inode is unchanged, so a name that already matches causes no move or copy and still counts
// as success.
TEST_F(RenameGeneratorFrameTest, AnUnchangedNameIsASuccessWithoutAMove) {
  AddSong("Queen.mp3", Tags("Queen", ""));
  const uint64_t inode = test::InodeOf(songs[0].FileName);
  TfrRenameGenerator generator;
  generator.SetMask("<artist>");
  generator.ReadFiles(view, songs);
  ASSERT_TRUE(generator.RenameFiles(view, songs).Empty());
  EXPECT_EQ(test::InodeOf(songs[0].FileName), inode);
  EXPECT_TRUE(ui.Messages.empty());
}

// "a" and "b" both map to "Queen - Same.mp3": the first takes it and the second fails; "c" finds
// its target already there. Both failures share one warning, each on a line after a carriage
// return, and no existing file is overwritten.
TEST_F(RenameGeneratorFrameTest, ACollisionFailsThatFileAndKeepsBoth) {
  AddSong("a.mp3", Tags("Queen", "Same"));
  AddSong("b.mp3", Tags("Queen", "Same"));
  AddSong("c.mp3", Tags("Queen", "Taken"));
  dir.WriteFile("album/Queen - Taken.mp3", "someone else's file");
  TfrRenameGenerator generator;
  generator.SetMask("<artist> - <title>");
  generator.ReadFiles(view, songs);
  EXPECT_FALSE(generator.RenameFiles(view, songs).Empty());

  EXPECT_EQ(NamesIn(Album()), (std::set<std::string>{"Queen - Same.mp3", "b.mp3", "c.mp3", "Queen - Taken.mp3"}));
  EXPECT_EQ(ReadWholeFile(Album() + "/Queen - Same.mp3"), "audio of a.mp3");
  EXPECT_EQ(ReadWholeFile(Album() + "/b.mp3"), "audio of b.mp3");
  EXPECT_EQ(ReadWholeFile(Album() + "/Queen - Taken.mp3"), "someone else's file");
  EXPECT_EQ(songs[1].FileName, Album() + "/b.mp3") << "a failed song keeps its name";
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Caption, "Ошибка");
  EXPECT_EQ(ui.Messages[0].Kind, TMessageKind::Warning);
  EXPECT_EQ(ui.Messages[0].Text, "Не удалось переименовать \rb.mp3 (File exists)\rc.mp3 (File exists)");
}

// A change of letter case on a case-insensitive file system passes through a
// temporary name; two hard links, which look the same, must still stay a collision.
TEST_F(RenameGeneratorFrameTest, AHardLinkUnderTheNewNameStaysACollision) {
  // a.mp3 and Queen.mp3 are one inode under two names, so comparing file identity alone would take
  // the target for the source; the rename must still fail and keep both names.
  AddSong("a.mp3", Tags("Queen", ""));
  fs::create_hard_link(songs[0].FileName.str(), Album() + "/Queen.mp3");
  TfrRenameGenerator generator;
  generator.SetMask("<artist>");
  generator.ReadFiles(view, songs);
  EXPECT_FALSE(generator.RenameFiles(view, songs).Empty());
  EXPECT_EQ(NamesIn(Album()), (std::set<std::string>{"a.mp3", "Queen.mp3"}));
  EXPECT_EQ(songs[0].FileName, Album() + "/a.mp3");
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Text, "Не удалось переименовать \ra.mp3 (File exists)");
}

// Separators and the NUL byte become '_', and the expected names show a leading dot replaced as
// well, so "../../escaped" ends as "_._.._escaped.mp3"; names that are only dots fail. The length
// argument keeps the string past its NUL.
TEST_F(RenameGeneratorFrameTest, ATagValueNeverPlacesAFileOutsideItsFolder) {
  struct TUnsafeCase {
    std::string Title;
    std::string NewName;  // empty: the rename must fail
  };
  const TUnsafeCase cases[] = {
      {"../../escaped", "_._.._escaped.mp3"},
      {"/etc/passwd", "_etc_passwd.mp3"},
      {"..\\up", "_._up.mp3"},
      {"..", ""},
      {".", ""},
      {"  ..  ", ""},
      {std::string("a\0/b", 4), "a__b.mp3"},
  };
  for (const TUnsafeCase& c : cases) {
    SCOPED_TRACE(c.Title);
    // Songs, rows, messages and the album folder are all reset, so each case starts with a single
    // song.mp3.
    songs.clear();
    view.Clear();
    ui.Messages.clear();
    fs::remove_all(Album());
    AddSong("song.mp3", Tags("", c.Title));
    TfrRenameGenerator generator;
    generator.SetMask("<title>");
    generator.ReadFiles(view, songs);
    EXPECT_EQ(generator.RenameFiles(view, songs).Empty(), !c.NewName.empty());
    EXPECT_EQ(NamesIn(Album()), std::set<std::string>{c.NewName.empty() ? "song.mp3" : c.NewName});
    // Nothing may appear in the parent folder, whatever the title held.
    EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{"album"});
    if (c.NewName.empty()) {
      ASSERT_EQ(ui.Messages.size(), 1u);
      EXPECT_NE(ui.Messages[0].Text.find("song.mp3 (недопустимое имя"), std::string::npos) << ui.Messages[0].Text;
    }
  }
}

TEST_F(RenameGeneratorFrameTest, ABlankImportedLineLeavesNoNamelessFile) {
  const std::string lines = dir.WriteFile("names.txt", "   \r\n");
  AddSong("song.mp3", Tags("", ""));
  TfrRenameGenerator generator;
  std::string error;
  ASSERT_TRUE(generator.OpenTextFile(lines, error)) << error;
  generator.SetLayer(TfrRenameGenerator::lrImport);
  generator.ReadFiles(view, songs);
  EXPECT_EQ(Caption(0), ".mp3");
  EXPECT_FALSE(generator.RenameFiles(view, songs).Empty());
  EXPECT_EQ(NamesIn(Album()), std::set<std::string>{"song.mp3"});
}

// The file is removed after its row was added, so the rename fails with the system's reason rather
// than a check made earlier.
TEST_F(RenameGeneratorFrameTest, AFileThatHasGoneIsReportedWithTheSystemsReason) {
  AddSong("gone.mp3", Tags("", "New"));
  fs::remove(songs[0].FileName.str());
  TfrRenameGenerator generator;
  generator.SetMask("<title>");
  generator.ReadFiles(view, songs);
  EXPECT_FALSE(generator.RenameFiles(view, songs).Empty());
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Text, "Не удалось переименовать \rgone.mp3 (No such file or directory)");
}

// A stored symbol that is empty, forbidden in names or a tab falls back to '_'; a longer value
// keeps its first character, and "ё" is kept as one whole character. Digit counts other than 1 and
// 3 read back as 2. SetIndexFrmNmTrk writes FrmNmTrk at once.
TEST_F(RenameGeneratorFrameTest, SettingsGiveTheDefaultsForBadValues) {
  const std::pair<const char*, const char*> symbols[] = {{"", "_"},  {"?", "_"},  {"/", "_"}, {"\t", "_"},
                                                         {"-", "-"}, {"ab", "a"}, {"ё", "ё"}};
  for (const auto& [stored, expected] : symbols) {
    Settings().WriteString("Main", "RSymbol", stored);
    EXPECT_EQ(TfrRenameGenerator().ReplaceSymbol(), expected) << "RSymbol=" << stored;
  }
  const std::pair<const char*, int> digits[] = {{"0", 2}, {"1", 1}, {"3", 3}, {"4", 2}, {"x", 2}};
  for (const auto& [stored, expected] : digits) {
    Settings().WriteString("Main", "FrmNmTrk", stored);
    EXPECT_EQ(TfrRenameGenerator().IndexFrmNmTrk(), expected) << "FrmNmTrk=" << stored;
  }
  TfrRenameGenerator generator;
  generator.SetIndexFrmNmTrk(3);
  EXPECT_EQ(Settings().ReadInteger("Main", "FrmNmTrk", 0), 3);
}

TEST_F(RenameGeneratorFrameTest, TheReplacementCharacterIsAskedFor) {
  AddSong("old.mp3", Tags("AC/DC", ""));
  TfrRenameGenerator generator;
  generator.SetMask("<artist>");
  generator.ReadFiles(view, songs);
  // The four inputs answer the four calls in turn: "*" is refused with a message and '_' set; the
  // empty answer and the cancelled one leave '_' and store nothing; "+ and more" gives "+", which
  // is stored and shown at once.
  ui.Inputs = {std::string("*"), std::string(""), std::nullopt, std::string("+ and more")};

  generator.ChangeReplaceSymbol();
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Text, "Введен не допустимый символ. Будет присвоен символ \"_\"");
  generator.ChangeReplaceSymbol();
  generator.ChangeReplaceSymbol();
  EXPECT_EQ(generator.ReplaceSymbol(), "_");
  EXPECT_FALSE(Settings().ValueExists("Main", "RSymbol"));

  generator.ChangeReplaceSymbol();
  EXPECT_EQ(generator.ReplaceSymbol(), "+");
  EXPECT_EQ(Settings().ReadString("Main", "RSymbol", ""), "+");
  EXPECT_EQ(Caption(0), "AC+DC.mp3");
}

// In CUE mode the only selected row is the second track. CueText first shows the FILE name as
// written in the sheet; a browsed file is named relative to the sheet's folder; a mask in CueText
// then names the file, and the rename writes a FILE line for track two only.
TEST_F(RenameGeneratorFrameTest, CueTracksGetANewFileThatLaterTagWritesKeep) {
  dir.WriteFile("album/a.wav", "");
  const std::string cue = dir.WriteFile("album/album.cue",
                                        "FILE \"a.wav\" WAVE\n"
                                        "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                                        "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 01:00:00\n");
  TCueSongs listSheet;
  ASSERT_TRUE(listSheet.Read(cue, songs));
  for (int i = 0; i < 2; ++i)
    view.Add({"", liCueTrack, FileSongSubItems(songs[static_cast<size_t>(i)]), i + 1, i == 1});
  TfrRenameGenerator generator;
  generator.SetInterfaceMode(TInterfaceMode::imCUE, cue, &listSheet);
  generator.ReadFiles(view, songs);
  EXPECT_TRUE(generator.CueTextEnabled());
  EXPECT_EQ(generator.CueText(), "a.wav") << "named as the sheet names it";
  EXPECT_EQ(Caption(1), Album() + "/a.wav");

  ui.FileChoices.push_back({Album() + "/sub/b.wav"});
  generator.BrowseCueFile();
  EXPECT_EQ(generator.CueText(), "sub/b.wav") << "named relative to the sheet";
  EXPECT_EQ(Caption(1), "sub/b.wav");

  generator.SetCueText("<title>.flac");
  EXPECT_EQ(Caption(1), "Two.flac");
  ASSERT_TRUE(generator.RenameFiles(view, songs).Empty());
  EXPECT_EQ(songs[1].FileName, Album() + "/Two.flac");
  const std::string sheet = ReadWholeFile(cue);
  EXPECT_NE(sheet.find("FILE \"Two.flac\""), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("FILE \"a.wav\""), std::string::npos) << sheet;

  TSong first = songs[0];
  first.Title = "Eins";
  // A later tag write through the same sheet object must keep the FILE line the rename added.
  const TWriteResult written = listSheet.Write(0, first);
  ASSERT_TRUE(written) << written.Reason();
  EXPECT_NE(ReadWholeFile(cue).find("FILE \"Two.flac\""), std::string::npos) << ReadWholeFile(cue);
}

// The sheet is deleted after the new FILE name is set, so saving it fails; the failure is named
// "Save error CUE" with the system's reason, and the song keeps its old FileName.
TEST_F(RenameGeneratorFrameTest, AnUnsavedCueSheetIsReported) {
  dir.WriteFile("album/a.wav", "");
  const std::string cue =
      dir.WriteFile("album/album.cue", "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  TCueSongs listSheet;
  ASSERT_TRUE(listSheet.Read(cue, songs));
  view.Add({"", liCueTrack, {}, 1, true});
  TfrRenameGenerator generator;
  generator.SetInterfaceMode(TInterfaceMode::imCUE, cue, &listSheet);
  generator.ReadFiles(view, songs);
  generator.SetCueText("b.wav");
  fs::remove(cue);
  const TBatchResult failures = generator.RenameFiles(view, songs);
  ASSERT_EQ(failures.Failures().size(), 1u);
  EXPECT_EQ(failures.Failures()[0].Name, "Save error CUE");
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Text, "Не удалось переименовать \rSave error CUE (No such file or directory)");
  EXPECT_EQ(songs[0].FileName, Album() + "/a.wav");
}

}  // namespace
}  // namespace bd
