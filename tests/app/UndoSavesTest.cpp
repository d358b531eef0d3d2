// "Отменить сохранение": the button's caption and menu follow the journal, an undo asks
// first, undoes the chosen save with every later one, and lists the files it left.

#include "ScriptedUI.h"
#include "TestSupport.h"
#include "app/UndoSaves.h"
#include "base/SafeFile.h"
#include "operations/RenameGenerator.h"

#include <gtest/gtest.h>

#include <fstream>

namespace bd {
namespace {

// Members are built in declaration order, so dir must come first: the journal path and both files
// are made inside it. Each file begins with four marker bytes that Save overwrites.
class UndoSavesTest : public ::testing::Test {
 protected:
  // One save of `bytes` over the start of each file.
  void Save(const std::vector<std::string>& paths, const std::string& bytes) {
    // The batch lives until Save returns, so every file written in the loop is recorded in the
    // journal as one save.
    TUndoBatch batch("сохранение", journal);
    for (const std::string& path : paths) ASSERT_TRUE(ReplaceFileRegions(path, {{0, 4, bytes}}).Ok());
  }

  test::TTempDir dir;
  std::string journal = dir / "journal";
  std::string a = dir.WriteFile("a.mp3", "AAAA and the rest of a");
  std::string b = dir.WriteFile("b.mp3", "BBBB and the rest of b");
  test::TScriptedInterface ui;
};

TEST_F(UndoSavesTest, CaptionAndMenuFollowTheJournal) {
  TUndoSaves saves(journal);
  EXPECT_FALSE(saves.CanUndo());
  EXPECT_EQ(saves.ActionCaption(), "Отменить сохранение");
  Save({a, b}, "first save");
  Save({a}, "second");
  // saves was built before both saves were written, so Refresh is needed to read the journal
  // again.
  saves.Refresh();
  ASSERT_TRUE(saves.CanUndo());
  // The newest save comes first: the caption and recent[0] are the second save (a only), and
  // recent[1] is the first save of two files.
  EXPECT_TRUE(saves.ActionCaption().starts_with("Отменить: сохранение 1 файла, ")) << saves.ActionCaption();
  const std::vector<std::string> recent = saves.RecentCaptions();
  ASSERT_EQ(recent.size(), 2u);
  EXPECT_TRUE(recent[1].starts_with("сохранение 2 файлов, ")) << recent[1];
}

TEST_F(UndoSavesTest, UndoAsksAndTakesBackTheChosenSaveWithTheLaterOnes) {
  const std::string originalA = test::ReadWholeFile(a);
  const std::string originalB = test::ReadWholeFile(b);
  Save({a, b}, "first save");
  Save({a}, "second");
  const std::string savedA = test::ReadWholeFile(a);
  TUndoSaves saves(journal);

  ui.Answers = {false};
  // The scripted answer refuses the question, so the undo does nothing and a keeps the bytes of
  // both saves.
  EXPECT_FALSE(saves.Undo(1));
  EXPECT_EQ(test::ReadWholeFile(a), savedA);

  ui.Answers = {true};
  // Undoing index 1 also undoes the later save 0, so a is back to its bytes from before both
  // saves, and the journal has nothing left to undo.
  EXPECT_TRUE(saves.Undo(1));
  EXPECT_EQ(test::ReadWholeFile(a), originalA);
  EXPECT_EQ(test::ReadWholeFile(b), originalB);
  EXPECT_FALSE(saves.CanUndo());
  EXPECT_TRUE(ui.Messages.empty());
}

TEST_F(UndoSavesTest, FilesChangedSinceAreListedInOneBox) {
  Save({a, b}, "first save");
  { std::ofstream(b, std::ios::app) << " and more"; }
  TUndoSaves saves(journal);
  ui.Answers = {true};
  EXPECT_TRUE(saves.Undo(0));
  EXPECT_EQ(test::ReadWholeFile(a), "AAAA and the rest of a");
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Caption, "Ошибка");
  EXPECT_EQ(ui.Messages[0].Text, "Не удалось отменить:\r\n" + b + " (файл изменён после этого сохранения)");
}

// The rows of a list follow what an undo gave back: the old names of renamed files and
// of files below a renamed folder, and the bytes of files put back, read again.
TEST_F(UndoSavesTest, ListRowsTakeTheNamesAndTheTagsTheUndoGaveBack) {
  TSongs songs;
  TListView view(FileSongColumns());
  for (const std::string& path : {a, b}) {
    TListItem row;
    AddSongItem(row, path, songs);
    view.Add(std::move(row));
  }
  TSong renamed = songs[0];
  {
    // The rename is recorded in the journal as its own batch, before the save of b.
    TUndoBatch batch("переименование", journal);
    ASSERT_TRUE(RenameSongFile(renamed, "renamed.mp3"));
  }
  songs[0].FileName = renamed.FileName;
  view.UpdateTexts(0, "renamed.mp3", {});
  Save({b}, "new!");
  TUndoSaves saves(journal);
  ui.Answers = {true};
  // Index 1 is the rename, so the undo reverts both the rename and the later save of b.
  ASSERT_TRUE(saves.Undo(1));

  // LastUndone tells which names came back and which files were rewritten, so the rows take the
  // old name and the bytes are read again.
  RereadUndoneSongs(saves.LastUndone(), view, songs);
  EXPECT_EQ(songs[0].FileName, a);
  EXPECT_EQ(view.Caption(0), "a.mp3");
  EXPECT_EQ(songs[1].FileName, b);
  EXPECT_EQ(view.Caption(1), "b.mp3");
  EXPECT_EQ(test::ReadWholeFile(b), "BBBB and the rest of b");
}

TEST(UndoneFilesTest, NamesFollowTheRenamesOfFilesAndOfTheFoldersAboveThem) {
  TUndoneFiles undone;
  // Each pair is (name before the undo, name after it): the file b.mp3 goes back to a.mp3, and
  // then its folder loses " (2001)", so the file ends at "/m/Album/a.mp3".
  undone.Renamed = {{"/m/Album (2001)/b.mp3", "/m/Album (2001)/a.mp3"}, {"/m/Album (2001)", "/m/Album"}};
  EXPECT_EQ(undone.NameAfter("/m/Album (2001)/b.mp3"), "/m/Album/a.mp3");
  EXPECT_EQ(undone.NameAfter("/m/Album (2001)/c.mp3"), "/m/Album/c.mp3");
  // The folder rename matches only at a path boundary: "Album (2001) bonus" merely starts with the
  // same text and is not under the folder.
  EXPECT_EQ(undone.NameAfter("/m/Album (2001) bonus/c.mp3"), "/m/Album (2001) bonus/c.mp3");
  EXPECT_EQ(undone.NameAfter("/m/Album (2001)"), "/m/Album");
  EXPECT_EQ(undone.NameAfter("/m/other.mp3"), "/m/other.mp3");
}

}  // namespace
}  // namespace bd
