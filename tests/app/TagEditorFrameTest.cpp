// The manual tag editor: the preview of its fields in the song rows, and the save of
// the selected songs with their cover, into files or into a CUE sheet.

#include "app/TagEditorFrame.h"

#include "SongListFixture.h"
#include "base/BrevantDurovaConfig.h"
#include "model/CoverImage.h"
#include "model/CueSongs.h"
#include "operations/ReplaceText.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace bd {
namespace {

using TSix = std::vector<std::string>;  // track, title, artist, album, year, genre

TSong Tags(std::string title, std::string track, std::string comment = "") {
  TSong song;
  song.Title = std::move(title);
  song.Artist = "Кино";
  song.Track = std::move(track);
  song.Comment = std::move(comment);
  return song;
}

class TagEditorFrameTest : public test::TSongListTest {
 protected:
  void SetUp() override { ReplaceTables().LoadFromText(""); }

  TSong Read(int row) const {
    TSong song;
    EXPECT_TRUE(ReadSong(songs[static_cast<size_t>(view.Item(row).Data - 1)].FileName, song));
    return song;
  }

  TfrTagEditor editor;
};

TEST_F(TagEditorFrameTest, TheSelectedRowsPreviewTheirSongsAsTheyWouldBeSaved) {
  AddSong("/music/a.mp3", Tags("группа крови", "1/11"));
  AddSong("/music/b.mp3", Tags("skipped", "2"), false);
  AddSong("/music/c.mp3", Tags("война", "3"));
  editor.SetField(&TSong::Track, "<num 2d>");
  editor.SetField(&TSong::Title, "<title> (<artist>)");
  editor.SetField(&TSong::Comment, "<title>");
  editor.RegRep().SetRegIndex(4);
  editor.Preview(view, songs);

  EXPECT_EQ(view.Item(0).SubItems, (TSix{"01", "Группа Крови (Кино)", "Кино", "", "", ""}));
  EXPECT_EQ(view.Item(1).SubItems, (TSix{"2", "skipped", "Кино", "", "", ""})) << "an unselected row stays";
  EXPECT_EQ(view.Item(2).SubItems, (TSix{"02", "Война (Кино)", "Кино", "", "", ""}));
  EXPECT_EQ(editor.EditedSong(songs[0], {}).Comment, "<title>") << "a comment is no mask";
  EXPECT_EQ(songs[0].Title, "группа крови") << "nothing saved yet";
}

TEST_F(TagEditorFrameTest, SavesTheSelectedSongsInListOrderAndListsEachFailure) {
  test::TScriptedProgress progress;
  AddMp3("a.mp3", Tags("A", "7", "kept"));
  AddMp3("gone.mp3", Tags("B", "8"));
  AddMp3("c.mp3", Tags("C", "9"), false);
  AddMp3("d.mp3", Tags("D", ""));
  std::filesystem::remove(songs[1].FileName);
  std::filesystem::create_directory(songs[1].FileName);
  editor.SetField(&TSong::Track, "<num>");
  editor.SetField(&TSong::Title, "<title>!");

  const TBatchResult failures = editor.SaveFiles(view, songs);
  ASSERT_EQ(failures.Failures().size(), 1u);
  EXPECT_EQ(failures.Failures()[0].Name, songs[1].FileName);
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Caption, "Ошибка");
  EXPECT_EQ(ui.Messages[0].Text, "Не удалось сохранить\r\n" + songs[1].FileName + " (" +
                                     failures.Failures()[0].Reason + ")");
  EXPECT_EQ(progress.Handled, (std::vector<std::string>{songs[0].FileName, songs[1].FileName, songs[3].FileName}));
  EXPECT_EQ(progress.Closes, 1);

  EXPECT_EQ(Read(0).Track, "1");
  EXPECT_EQ(Read(0).Title, "A!");
  EXPECT_EQ(Read(0).Comment, "kept") << "a field not ticked keeps its value";
  EXPECT_EQ(Read(3).Track, "3") << "a failed song still takes its place in the numbering";
  EXPECT_EQ(Read(2).Title, "C");
  EXPECT_EQ(songs[0].Title, "A!") << "a written song replaces the listed one";
  EXPECT_EQ(songs[1].Title, "B") << "a failed one stays as it was";
}

TEST_F(TagEditorFrameTest, TheCoverGoesToEverySongOrLeavesThemAndASaveWithoutFieldsKeepsTheTags) {
  AddMp3("a.mp3", Tags("A", "1"));
  AddMp3("b.mp3", Tags("B", "2"));
  TCoverImage picture;
  ASSERT_TRUE(picture.LoadFromBytes(test::Jpeg(8, 6)));
  editor.SetCoverToWrite(picture);
  songs[1].Title = "only in the list";  // written, it would show in the file
  ASSERT_TRUE(editor.SaveFiles(view, songs).Empty());
  for (const TSong& song : songs) {
    TCoverImage written;
    ASSERT_TRUE(LoadCover(song.FileName, written)) << song.FileName;
    EXPECT_EQ(written.Bytes(), picture.Bytes());
  }
  EXPECT_EQ(Read(1).Title, "B");

  view.Select(1, false);
  editor.SetCoverToWrite(TCoverImage());
  ASSERT_TRUE(editor.SaveFiles(view, songs).Empty());
  TCoverImage left;
  EXPECT_FALSE(LoadCover(songs[0].FileName, left));
  EXPECT_TRUE(LoadCover(songs[1].FileName, left));
}

TEST_F(TagEditorFrameTest, CueTracksAreWrittenIntoTheSheetOfTheirList) {
  const std::string cue = WriteCueAlbum("PERFORMER \"Кино\"\n", {"Кукушка", "Легенда"});
  TCueSongs sheet;
  TSongs tracks;
  ASSERT_TRUE(sheet.Read(cue, tracks));
  AddSong(tracks[0].FileName, tracks[0], false);
  AddSong(tracks[1].FileName, tracks[1]);
  editor.SetInterfaceMode(TInterfaceMode::imCUE, &sheet);
  editor.SetField(&TSong::Title, "<title> (<artist>)");
  ASSERT_TRUE(editor.SaveFiles(view, songs).Empty());

  ASSERT_TRUE(TCueSongs().Read(cue, tracks));
  EXPECT_EQ(tracks[0].Title, "Кукушка");
  EXPECT_EQ(tracks[1].Title, "Легенда (Кино)");
}

TEST_F(TagEditorFrameTest, AnIPodSongFailsWithItsReason) {
  AddSong("/ipod/01 - One.mp3", Tags("One", "1"));
  editor.SetInterfaceMode(TInterfaceMode::imIPod);
  editor.SetField(&TSong::Title, "Two");
  EXPECT_FALSE(editor.SaveFiles(view, songs).Empty());
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Text,
            "Не удалось сохранить\r\n/ipod/01 - One.mp3 (запись в эту коллекцию пока не поддерживается)");
}

}  // namespace
}  // namespace bd
