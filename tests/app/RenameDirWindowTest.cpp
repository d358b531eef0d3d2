// The folder dialog: a new folder name from one song's tags, and the rename in the
// folder's parent.

#include "app/RenameDirWindow.h"

#include "base/BrevantDurovaConfig.h"
#include "FolderNames.h"
#include "ScriptedUI.h"
#include "TestSupport.h"

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

namespace bd {
namespace {

namespace fs = std::filesystem;
using test::NamesIn;
using test::ReadWholeFile;

// Each test gets a fresh temporary folder and a scripted interface whose Messages record every box
// the dialog shows, so a test can check that nothing was reported.
class RenameDirWindowTest : public ::testing::Test {
 protected:
  // Loading empty text clears every setting before each test, so MaskDir and RSymbol written by
  // one test (as at the end of the first test) never seed a dialog in another.
  void SetUp() override { Settings().LoadFromText(""); }

  // The album holds a slash and the title is "..", so one song covers both cases: a value whose
  // slash becomes the replacement character and a value that names no folder at all.
  static TSong AlbumSong() {
    TSong song;
    song.Year = "1980";
    song.Album = "Back/Black";
    song.Title = "..";
    return song;
  }

  test::TTempDir dir;
  test::TScriptedInterface ui;
};

// Trace: with no mask the name is empty and CanRename is false; "<year> - <album>" gives "1980 -
// Back_Black"; an ending is appended after a blank, a second ending replaces the first, and
// "Убрать" removes it; a typed name has ':' and '|' replaced as well.
TEST_F(RenameDirWindowTest, TheNewNameComesFromTheMaskWithEndings) {
  TfRenameDir dialog(AlbumSong());
  EXPECT_EQ(dialog.NewName(), "");
  EXPECT_FALSE(dialog.CanRename());
  dialog.SetMask("<year> - <album>");
  EXPECT_EQ(dialog.NewName(), "1980 - Back_Black");
  EXPECT_TRUE(dialog.CanRename());
  // The endings list holds nine entries, so a change to that list shows up here before the endings
  // are chosen by text.
  ASSERT_EQ(TfRenameDir::Endings().size(), 9u);
  dialog.ChooseEnding("[Live]");
  EXPECT_EQ(dialog.NewName(), "1980 - Back_Black [Live]");
  dialog.ChooseEnding("[EP]");
  EXPECT_EQ(dialog.NewName(), "1980 - Back_Black [EP]");
  dialog.ChooseEnding("Убрать");
  EXPECT_EQ(dialog.NewName(), "1980 - Back_Black");
  dialog.SetNewName("a:b|c");
  EXPECT_EQ(dialog.NewName(), "a_b_c");

  // A new dialog reads the stored mask and replacement character: "<album>" with "-" turns
  // "Back/Black" into "Back-Black".
  Settings().WriteString("Main", "MaskDir", "<album>");
  Settings().WriteString("Main", "RSymbol", "-");
  EXPECT_EQ(TfRenameDir(AlbumSong()).NewName(), "Back-Black");
}

// The typed name is padded with blanks and the folder ends in a slash; Rename trims the name,
// rewrites the folder string in place keeping the trailing slash, leaves the process's working
// folder as it was and stores the mask it used as MaskDir.
TEST_F(RenameDirWindowTest, RenamesTheFolderInItsParent) {
  dir.WriteFile("old/song.mp3", "audio");
  const fs::path workingFolder = fs::current_path();
  TfRenameDir dialog(AlbumSong());
  dialog.SetMask("<year> - <album>");
  dialog.SetNewName(" " + dialog.NewName() + "  ");
  std::string folder = dir / "old/";
  ASSERT_TRUE(dialog.Rename(folder));
  EXPECT_EQ(folder, dir / "1980 - Back_Black/");
  EXPECT_EQ(ReadWholeFile(folder + "song.mp3"), "audio");
  EXPECT_FALSE(fs::exists(dir / "old"));
  EXPECT_EQ(fs::current_path(), workingFolder);
  EXPECT_EQ(Settings().ReadString("Main", "MaskDir", ""), "<year> - <album>");
  EXPECT_TRUE(ui.Messages.empty());
}

// Both passes must fail with one "File exists" message and leave either folder untouched; the
// empty target matters because a plain POSIX rename replaces an empty directory.
TEST_F(RenameDirWindowTest, NeverRenamesOntoAnExistingFolder) {
  for (const bool emptyTarget : {true, false}) {
    SCOPED_TRACE(emptyTarget ? "empty target" : "target with a file");
    // A new root on each pass keeps the first pass's folders out of the second.
    test::TTempDir root;
    root.WriteFile("old/song.mp3", "mine");
    fs::create_directory(root / "1980");
    if (!emptyTarget) root.WriteFile("1980/other.mp3", "theirs");
    ui.Messages.clear();
    TfRenameDir dialog(AlbumSong());
    dialog.SetMask("<year>");
    std::string folder = root / "old";
    EXPECT_FALSE(dialog.Rename(folder));
    EXPECT_EQ(folder, root / "old");
    EXPECT_EQ(ReadWholeFile(root / "old/song.mp3"), "mine");
    EXPECT_EQ(NamesIn(root / "1980"), emptyTarget ? std::set<std::string>{} : std::set<std::string>{"other.mp3"});
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Text, "Ошибка File exists");
  }
}

// Each typed value is empty, blank or "." / ".." once trimmed; each is refused before anything
// moves, and rfind at position 0 checks only that the message starts with the error text.
TEST_F(RenameDirWindowTest, RefusesNamesThatAreNoPlainName) {
  dir.WriteFile("old/song.mp3", "mine");
  for (const char* typed : {"", "   ", ".", "..", " .. "}) {
    SCOPED_TRACE(typed);
    ui.Messages.clear();
    TfRenameDir dialog(AlbumSong());
    dialog.SetNewName(typed);
    std::string folder = dir / "old";
    EXPECT_FALSE(dialog.Rename(folder));
    EXPECT_EQ(folder, dir / "old");
    EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{"old"});
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Text.rfind("Ошибка недопустимое имя", 0), 0u) << ui.Messages[0].Text;
  }
  // The same check holds for a name built from the mask rather than typed: the title ".." yields
  // "..".
  TfRenameDir fromTitle(AlbumSong());
  fromTitle.SetMask("<title>");
  std::string folder = dir / "old";
  EXPECT_FALSE(fromTitle.Rename(folder)) << "a title of \"..\" names no folder";
  EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{"old"});
}

}  // namespace
}  // namespace bd
