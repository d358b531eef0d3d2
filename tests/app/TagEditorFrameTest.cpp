// The manual tag editor: its fields filled from the selected songs, the preview of
// those fields in the song rows, the save of the selected songs with their cover into
// files or into a CUE sheet, and its cover and lyrics pages.

#include "app/TagEditorFrame.h"

#include "SongListFixture.h"
#include "base/BrevantDurovaConfig.h"
#include "base/Text.h"
#include "model/CoverImage.h"
#include "model/CueSongs.h"
#include "model/FileControl.h"
#include "operations/Genres.h"
#include "operations/ReplaceText.h"
#include "operations/UserGenresFile.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

namespace bd {
namespace {

using TSix = std::vector<std::string>;  // track, title, artist, album, year, genre

// Every song has the same artist, so the artist field agrees across a selection while title and
// track differ.
TSong Tags(std::string title, std::string track, std::string comment = "") {
  TSong song;
  song.Title = std::move(title);
  song.Artist = "Кино";
  song.Track = std::move(track);
  song.Comment = std::move(comment);
  return song;
}

using Names = std::vector<std::string>;
using F = TEditorField;

class TagEditorFrameTest : public test::TSongListTest {
 protected:
  // Settings and user genres of the test's own, so that saved genres stay here.
  void SetUp() override {
    ReplaceTables().LoadFromText("");
    LoadSettings({settings.Path().string(), "", settings / "settings.ini"});
    LoadUserGenres();
  }
  // Removing the folder and loading user genres again keeps a genre saved by one test out of the
  // next.
  void TearDown() override {
    std::filesystem::remove_all(settings.Path());
    LoadUserGenres();
  }

  TSong Read(int row) const {
    TSong song;
    // A row's Data is one more than the song's index in songs, since AddSong stores songs.size()
    // after the push; hence the minus one.
    EXPECT_TRUE(ReadSong(songs[static_cast<size_t>(view.Item(row).Data - 1)].FileName, song));
    return song;
  }
  // One sub-item of every row, as the list shows it.
  Names Column(size_t subItem) const {
    Names texts;
    for (int row = 0; row < view.Count(); ++row) texts.push_back(view.SubItems(row).at(subItem));
    return texts;
  }
  // The field of each file, read back.
  Names Saved(TCompactText TSong::*field) const {
    Names values;
    // Reads each row's file again, so this shows what was written rather than what the list holds.
    for (int row = 0; row < view.Count(); ++row) values.push_back(Read(row).*field);
    return values;
  }
  void Read() { editor.ReadFiles(view, songs); }
  // Counts as a success only when the batch lists no failures.
  bool Save() { return editor.SaveFiles(view, songs).Empty(); }
  // The user ticks the field, when it has a box, and types.
  void Type(F field, const std::string& text) {
    editor.Field(field).SetChecked(true);
    editor.Field(field).SetText(text);
  }
  // Unlike Read, this indexes songs by position rather than by row.
  std::string FileBytes(int row) const { return test::ReadWholeFile(songs[static_cast<size_t>(row)].FileName.str()); }
  TCoverImage Picture(int width, int height) const {
    TCoverImage picture;
    EXPECT_TRUE(picture.LoadFromBytes(test::Jpeg(width, height)));
    return picture;
  }
  TCoverImage CoverOf(int row) const {
    TCoverImage picture;
    LoadCover(songs[static_cast<size_t>(row)].FileName, picture);
    return picture;
  }

  test::TTempDir settings;
  test::TScriptedProgress progress;
  TfrTagEditor editor;
};

TEST_F(TagEditorFrameTest, TheSelectedRowsPreviewTheirSongsAsTheyWouldBeSaved) {
  AddSong("/music/a.mp3", Tags("группа крови", "1/11"));
  AddSong("/music/b.mp3", Tags("skipped", "2"), false);
  AddSong("/music/c.mp3", Tags("война", "3"));
  // With rows 0 and 2 selected, <num 2d> numbers only those two, as "01" and "02", while the
  // unselected row keeps "2". With RegRep index 4 the expected titles have each word capitalised,
  // and the comment's mask stays literal.
  editor.SetField(&TSong::Track, "<num 2d>");
  editor.SetField(&TSong::Title, "<title> (<artist>)");
  editor.SetField(&TSong::Comment, "<title>");
  editor.RegRep().SetRegIndex(4);
  editor.Preview(view, songs);

  EXPECT_EQ(view.SubItems(0), (TSix{"01", "Группа Крови (Кино)", "Кино", "", "", ""}));
  EXPECT_EQ(view.SubItems(1), (TSix{"2", "skipped", "Кино", "", "", ""})) << "an unselected row stays";
  EXPECT_EQ(view.SubItems(2), (TSix{"02", "Война (Кино)", "Кино", "", "", ""}));
  EXPECT_EQ(editor.EditedSong(songs[0], {}).Comment, "<title>") << "a comment is no mask";
  EXPECT_EQ(songs[0].Title, "группа крови") << "nothing saved yet";
}

TEST_F(TagEditorFrameTest, SavesTheSelectedSongsInListOrderAndListsEachFailure) {
  AddMp3("a.mp3", Tags("A", "7", "kept"));
  AddMp3("gone.mp3", Tags("B", "8"));
  AddMp3("c.mp3", Tags("C", "9"), false);
  AddMp3("d.mp3", Tags("D", ""));
  // Replacing the file with a folder of the same name makes this one song fail to save.
  std::filesystem::remove(songs[1].FileName.str());
  std::filesystem::create_directory(songs[1].FileName.str());
  editor.SetField(&TSong::Track, "<num>");
  editor.SetField(&TSong::Title, "<title>!");

  const TBatchResult failures = editor.SaveFiles(view, songs);
  ASSERT_EQ(failures.Failures().size(), 1u);
  EXPECT_EQ(failures.Failures()[0].Name, songs[1].FileName);
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Caption, "Ошибка");
  EXPECT_EQ(ui.Messages[0].Text, "Не удалось сохранить\r\n" + songs[1].FileName + " (" +
                                     failures.Failures()[0].Reason + ")");
  // Progress sees every selected song in list order, the failed one too, and is closed once; the
  // unselected c.mp3 is skipped.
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

TEST_F(TagEditorFrameTest, ASaveNoFileTookKeepsTheEditsForAnotherTry) {
  AddMp3("a.mp3", Tags("A", "7"));
  // Without write permission the save fails, and the typed title must still be there for the retry
  // below.
  std::filesystem::permissions(songs[0].FileName.str(), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  Read();
  Type(F::Title, "Группа крови");
  EXPECT_FALSE(Save());
  EXPECT_EQ(editor.Field(F::Title).Text(), "Группа крови") << "the typed title is not lost";
  EXPECT_EQ(Read(0).Title, "A");

  std::filesystem::permissions(songs[0].FileName.str(), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  ASSERT_TRUE(Save());
  EXPECT_EQ(Read(0).Title, "Группа крови");
}

TEST_F(TagEditorFrameTest, TheCoverGoesToEverySongOrLeavesThemAndASaveWithoutFieldsKeepsTheTags) {
  AddMp3("a.mp3", Tags("A", "1"));
  AddMp3("b.mp3", Tags("B", "2"));
  TCoverImage picture;
  ASSERT_TRUE(picture.LoadFromBytes(test::Jpeg(8, 6)));
  // A cover set with no field ticked writes only the picture.
  editor.SetCoverToWrite(picture);
  songs[1].Title = "only in the list";  // written, it would show in the file
  ASSERT_TRUE(editor.SaveFiles(view, songs).Empty());
  for (const TSong& song : songs) {
    TCoverImage written;
    ASSERT_TRUE(LoadCover(song.FileName, written)) << song.FileName;
    EXPECT_EQ(written.Bytes(), picture.Bytes());
  }
  EXPECT_EQ(Read(1).Title, "B");

  // With only the first row selected, an empty picture removes that song's cover and leaves the
  // second song's in place.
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
  // Only the second track is selected, so only its title changes when the sheet is read again.
  AddSong(tracks[0].FileName, tracks[0], false);
  AddSong(tracks[1].FileName, tracks[1]);
  editor.SetInterfaceMode(TInterfaceMode::imCUE, &sheet);
  editor.SetField(&TSong::Title, "<title> (<artist>)");
  ASSERT_TRUE(editor.SaveFiles(view, songs).Empty());

  ASSERT_TRUE(TCueSongs().Read(cue, tracks));
  EXPECT_EQ(tracks[0].Title, "Кукушка");
  EXPECT_EQ(tracks[1].Title, "Легенда (Кино)");
}

// An iPod song while no device is there to take it.
TEST_F(TagEditorFrameTest, AnIPodSongFailsWithItsReason) {
  AddSong("/ipod/01 - One.mp3", Tags("One", "1"));
  // In iPod mode the save gives the reason "iPod не подключен" in the usual failure message and
  // leaves the listed song untouched.
  editor.SetInterfaceMode(TInterfaceMode::imIPod);
  editor.SetField(&TSong::Title, "Two");
  EXPECT_FALSE(editor.SaveFiles(view, songs).Empty());
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Text, "Не удалось сохранить\r\n/ipod/01 - One.mp3 (iPod не подключен)");
  EXPECT_EQ(songs[0].Title, "One");
}

// Reading the selection into the fields

TEST_F(TagEditorFrameTest, TwoTitlesShowTheTokenWithBothListedAndSaveAsTheUserChose) {
  AddMp3("a.mp3", Tags("A", "1"));
  AddMp3("b.mp3", Tags("B", "2"));
  // Titles that differ show the "<title>" token with each value in the list, and the box is shown
  // but not ticked. Saving the token keeps every title, and typing "A" gives both songs "A".
  Read();
  const TCustomCheck& title = editor.Field(F::Title);
  EXPECT_EQ(title.Text(), "<title>");
  EXPECT_TRUE(title.ShowsList());
  EXPECT_EQ(title.Items(), (Names{"A", "B"}));
  EXPECT_EQ(editor.Field(F::Artist).Text(), "Кино") << "the songs agree";
  EXPECT_TRUE(title.CheckBoxVisible());
  EXPECT_FALSE(title.FEditing());

  Type(F::Title, title.Text());
  ASSERT_TRUE(Save());
  EXPECT_EQ(Saved(&TSong::Title), (Names{"A", "B"}));

  Type(F::Title, "A");
  ASSERT_TRUE(Save());
  EXPECT_EQ(Saved(&TSong::Title), (Names{"A", "A"}));
  EXPECT_EQ(songs[1].Title, "A");
  EXPECT_EQ(title.Text(), "A") << "the fields are read again after the save";
  EXPECT_FALSE(title.FEditing()) << "and the boxes unticked";
}

TEST_F(TagEditorFrameTest, TheFirstSongFillsEveryFieldAndTheOthersMergeOnlyTheRowFields) {
  TSong first = Tags("A", "1", "first comment");
  first.Genre = "Rock";
  first.Year = "1988";
  first.Lyrics = "la\r\nla";
  TSong second = Tags("B", "2", "second comment");
  second.Genre = "Pop";
  second.Year = "1988";
  AddSong("/music/a.mp3", first);
  AddSong("/music/skipped.mp3", Tags("C", "3"), false);
  AddSong("/music/b.mp3", second);
  // The middle row is unselected. Number and genre merge across the two selected songs, giving a
  // list and the "<genre>" token, the shared year shows as it is, and comment and lyrics come from
  // the first song alone.
  Read();
  EXPECT_EQ(editor.Field(F::Number).Items(), (Names{"1", "2"}));
  EXPECT_EQ(editor.Field(F::Year).Text(), "1988");
  EXPECT_EQ(editor.Field(F::Genre).Text(), "<genre>");
  EXPECT_EQ(editor.Field(F::Comment).Text(), "first comment");
  EXPECT_EQ(editor.Field(F::Lyrics).Text(), "la\r\nla");
  EXPECT_TRUE(editor.PagesVisible());

  // With one song selected no field shows a list and every box is ticked; with none, the pages are
  // hidden.
  view.SelectOnly(2);
  Read();
  EXPECT_EQ(editor.Field(F::Title).Text(), "B");
  EXPECT_FALSE(editor.Field(F::Title).ShowsList());
  EXPECT_EQ(editor.Field(F::Lyrics).Text(), "");
  EXPECT_TRUE(editor.Field(F::Title).FEditing()) << "one song: every field is written";

  view.ClearSelection();
  Read();
  EXPECT_FALSE(editor.PagesVisible());
}

TEST_F(TagEditorFrameTest, SeveralSongsWithNoBoxTickedAreSavedByteForByte) {
  AddMp3("a.mp3", Tags("A", "1", "c"));
  AddMp3("b.mp3", Tags("B", "2"));
  ASSERT_TRUE(SetCover(songs[0].FileName, Picture(8, 6)));
  const Names before = {FileBytes(0), FileBytes(1)};
  // No box is ticked and the cover page is current but unticked, so the save must leave both files
  // byte for byte as they were.
  Read();
  editor.Field(F::Title).SetText("typed, never ticked");
  editor.SetCurrentPage(TEditorPage::Cover);
  songs[1].Album = "only in the list";  // written, it would show in the file
  ASSERT_TRUE(Save());
  EXPECT_EQ((Names{FileBytes(0), FileBytes(1)}), before);
}

// The live preview

TEST_F(TagEditorFrameTest, OneSongPreviewsAndSavesAPaddedTrack) {
  AddMp3("a.mp3", Tags("A", "7"));
  Read();
  EXPECT_FALSE(editor.Modified());
  // Track 7 through "<track 2d>" previews "07". The edit marks only the standard page's caption
  // with " *", and a save clears the mark.
  editor.Field(F::Number).SetText("<track 2d>");
  EXPECT_EQ(Column(0), (Names{"07"}));
  EXPECT_TRUE(editor.Modified());
  EXPECT_EQ(editor.PageCaption(TEditorPage::Standard), "Стандартные поля *");
  EXPECT_EQ(editor.PageCaption(TEditorPage::Lyrics), "Слова песни");
  ASSERT_TRUE(Save());
  EXPECT_EQ(Read(0).Track, "07");
  EXPECT_EQ(Read(0).Title, "A") << "the other fields, written too, keep their values";
  EXPECT_EQ(editor.PageCaption(TEditorPage::Standard), "Стандартные поля");
}

TEST_F(TagEditorFrameTest, NumTokensNumberThreeSongsInListOrder) {
  AddMp3("a.mp3", Tags("A", "9"));
  AddMp3("b.mp3", Tags("B", ""));
  AddMp3("c.mp3", Tags("C", "1"));
  Read();
  // The old tracks 9, empty and 1 are ignored: <num 2d> counts the rows in list order.
  Type(F::Number, "<num 2d>");
  EXPECT_EQ(Column(0), (Names{"01", "02", "03"}));
  EXPECT_EQ(Column(1), (Names{"A", "B", "C"})) << "an unticked field previews each song's own value";
  ASSERT_TRUE(Save());
  EXPECT_EQ(Saved(&TSong::Track), (Names{"01", "02", "03"}));
}

TEST_F(TagEditorFrameTest, ACommentIsSavedLiterallyWhileATitleIsExpanded) {
  AddMp3("a.mp3", Tags("T", "1"));
  Read();
  // Comment and title hold the same kind of mask, but only the title is expanded, to "T live".
  editor.Field(F::Comment).SetText("<title>");
  editor.Field(F::Title).SetText("<title> live");
  EXPECT_EQ(Column(1), (Names{"T live"}));
  ASSERT_TRUE(Save());
  EXPECT_EQ(Read(0).Comment, "<title>");
  EXPECT_EQ(Read(0).Title, "T live");
}

TEST_F(TagEditorFrameTest, ANewSelectionDropsAnUnsavedPreviewAndThePageMarks) {
  AddSong("/music/a.mp3", Tags("A", "1"));
  AddSong("/music/b.mp3", Tags("B", "2"));
  Read();
  editor.SetCurrentPage(TEditorPage::Lyrics);
  // The mark goes to the page that is current while typing, so the lyrics page gets it for both
  // the lyrics and the title.
  Type(F::Lyrics, "words");
  Type(F::Title, "X");
  EXPECT_EQ(Column(1), (Names{"X", "X"}));
  EXPECT_EQ(editor.PageCaption(TEditorPage::Lyrics), "Слова песни *");
  EXPECT_EQ(editor.PageCaption(TEditorPage::Standard), "Стандартные поля") << "typed while on the lyrics page";

  // Reading a new selection restores the listed values in every row and drops the marks, and
  // nothing was written to songs.
  view.SelectOnly(1);
  Read();
  EXPECT_EQ(Column(1), (Names{"A", "B"}));
  EXPECT_FALSE(editor.Modified());
  EXPECT_EQ(editor.PageCaption(TEditorPage::Lyrics), "Слова песни");
  EXPECT_EQ(songs[0].Title, "A");
}

// Modes

TEST_F(TagEditorFrameTest, ModesTakeAwayTheFieldsAndPagesTheirSongsHaveNot) {
  AddSong("/music/a.mp3", Tags("A", "1"));
  struct TModeCase {
    TInterfaceMode Mode;
    int Pages;
    std::vector<F> Disabled;
    std::vector<F> Hidden;
  };
  // For each mode: the page count, the fields shown disabled and the fields hidden. A field is
  // ticked for writing only when it is neither.
  const TModeCase cases[] = {
      {TInterfaceMode::imCUE, 2, {F::Number}, {}},
      {TInterfaceMode::imIPod, 3, {F::Copyright, F::URL, F::Encoder}, {}},
      {TInterfaceMode::imVK, 2, {}, {F::Number, F::Year, F::Genre, F::Comment, F::Composer, F::Copyright, F::URL, F::Encoder}},
      {TInterfaceMode::imFiles, 3, {}, {}},
  };
  int stateChanges = 0;
  editor.OnStateChanged = [&] { ++stateChanges; };
  for (const TModeCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Mode));
    // The cover page is made current before each mode, so a two-page mode must fall back to the
    // standard page.
    editor.SetCurrentPage(TEditorPage::Cover);
    editor.SetInterfaceMode(c.Mode);
    Read();
    EXPECT_EQ(editor.PageCount(), c.Pages);
    if (c.Pages == 2) {
      EXPECT_EQ(editor.CurrentPage(), TEditorPage::Standard);
    }
    for (int i = 0; i < kEditorFieldCount; ++i) {
      const auto field = static_cast<F>(i);
      const bool disabled = std::find(c.Disabled.begin(), c.Disabled.end(), field) != c.Disabled.end();
      const bool hidden = std::find(c.Hidden.begin(), c.Hidden.end(), field) != c.Hidden.end();
      EXPECT_EQ(editor.Field(field).Enabled(), !disabled) << i;
      EXPECT_EQ(editor.Field(field).Visible(), !hidden) << i;
      EXPECT_EQ(editor.Field(field).FEditing(), !disabled && !hidden) << i;
    }
  }
  // Four modes, each with a mode change and a read, give at least eight notifications.
  EXPECT_GE(stateChanges, 8) << "each mode and each reading";
}

TEST_F(TagEditorFrameTest, ACueTrackPreviewsItsOwnNumberWhatEverTheDisabledFieldHolds) {
  AddSong("/music/album.cue", Tags("A", "1"));
  AddSong("/music/album.cue", Tags("B", "2"));
  editor.SetInterfaceMode(TInterfaceMode::imCUE);
  view.SelectOnly(0);
  Read();
  // The second row is selected after the read, yet it previews its own track "2" because the
  // number field is disabled in CUE mode, while the title mask reaches both rows.
  view.Select(1, true);  // selected later, without reading the fields again
  editor.Field(F::Title).SetText("<title>!");
  EXPECT_EQ(Column(0), (Names{"1", "2"}));
  EXPECT_EQ(Column(1), (Names{"A!", "B!"}));
}

// Genres

TEST_F(TagEditorFrameTest, ASavedNewGenreJoinsTheListOnlyWhileGenreSaveIsOn) {
  for (const bool genreSave : {true, false}) {
    SCOPED_TRACE(genreSave);
    SetGenreSave(genreSave);
    view.Clear();
    AddMp3(genreSave ? "on.mp3" : "off.mp3", Tags("A", "1"));
    Read();
    const std::string genre = genreSave ? "Zydeco Punk" : "Zydeco Metal";
    // The genre is typed with spaces around it and expected back trimmed. The loop runs once with
    // GenreSave on and once off, with different genres so that the first run's genre cannot count
    // in the second.
    editor.Field(F::Genre).SetText("  " + genre + " ");
    ASSERT_TRUE(Save());
    const Names& list = editor.GenreList();
    EXPECT_EQ(std::count(list.begin(), list.end(), genre), genreSave ? 1 : 0);
    EXPECT_EQ(std::count(UserGenres().begin(), UserGenres().end(), genre), genreSave ? 1 : 0);
  }
  // The list stays in locale order after the additions.
  EXPECT_TRUE(test::InLocaleOrder(editor.GenreList()));
}

TEST_F(TagEditorFrameTest, AGenreNotWrittenIsNotAdded) {
  TSong tags = Tags("A", "1");
  tags.Genre = "Own Genre";
  AddMp3("a.mp3", tags);
  AddMp3("b.mp3", tags);
  Read();
  // Both songs share the genre, but only the title is ticked, so the genre is never written and
  // not added.
  Type(F::Title, "B");
  ASSERT_TRUE(Save());
  EXPECT_TRUE(UserGenres().empty());
}

TEST_F(TagEditorFrameTest, TheUserGenresWindowEditsTheUserPartOfTheList) {
  const size_t standard = editor.GenreList().size();
  // Of the four lines the empty one is dropped and "rock" is expected to match a standard genre,
  // so two join the list. The user genres come back sorted.
  editor.EditUserGenres([](TfGenreCtr& window) { window.SetMemoLines({"Шансон", "rock", "", "Бард"}); });
  EXPECT_EQ(editor.GenreList().size(), standard + 2) << "a standard genre is not offered twice";
  EXPECT_EQ(UserGenres(), (Names{"Бард", "Шансон"}));
  EXPECT_TRUE(test::InLocaleOrder(editor.GenreList()));

  // The window opens with the current user genres, and leaving one removes the other from the
  // list.
  editor.EditUserGenres([](TfGenreCtr& window) {
    EXPECT_EQ(window.MemoLines(), (Names{"Бард", "Шансон"}));
    window.SetMemoLines({"Бард"});
  });
  const Names& list = editor.GenreList();
  EXPECT_EQ(list.size(), standard + 1);
  EXPECT_EQ(std::count(list.begin(), list.end(), "Шансон"), 0);
}

// Track numbering

TEST_F(TagEditorFrameTest, TheNumberingWindowPreviewsItsMaskAndPutsTheOldTextBackWhenClosed) {
  AddMp3("a.mp3", Tags("A", "4"));
  AddMp3("b.mp3", Tags("B", "5"));
  Read();
  // Opening the window ticks the number field. Width 3 turns the mask into "<track 3d>" and the
  // preview into "004" and "005", and closing without accepting puts "<track>" back.
  editor.NumberTrack([&](TfTrackNumber& window) {
    EXPECT_TRUE(editor.Field(F::Number).FEditing()) << "opening ticks the field";
    window.SetWidth(3);
    EXPECT_EQ(editor.Field(F::Number).Text(), "<track 3d>");
    EXPECT_EQ(Column(0), (Names{"004", "005"}));
    window.Close(false);
  });
  EXPECT_EQ(editor.Field(F::Number).Text(), "<track>");
  EXPECT_EQ(Column(0), (Names{"4", "5"}));

  AddMp3("c.mp3", Tags("C", ""));
  Read();
  // Width 2, start 5 and the total give the three songs "05/3", "06/3" and "07/3".
  editor.NumberTrack([](TfTrackNumber& window) {
    window.SetWidth(2);
    window.SetStart(5);
    window.SetStartChecked(true);
    window.SetTotal(true);
    window.Close(true);
  });
  ASSERT_TRUE(Save());
  EXPECT_EQ(Saved(&TSong::Track), (Names{"05/3", "06/3", "07/3"}));
}

TEST_F(TagEditorFrameTest, ACueTrackHasNoNumberingWindow) {
  AddSong("/music/album.cue", Tags("A", "1"));
  editor.SetInterfaceMode(TInterfaceMode::imCUE);
  Read();
  bool opened = false;
  // In CUE mode the callback is never reached.
  editor.NumberTrack([&](TfTrackNumber&) { opened = true; });
  EXPECT_FALSE(opened);
}

// The cover page

TEST_F(TagEditorFrameTest, TheCoverPageShowsTheFirstSongsCoverAndTickedWritesItToAll) {
  AddMp3("a.mp3", Tags("A", "1"));
  AddMp3("b.mp3", Tags("B", "2"));
  AddMp3("c.mp3", Tags("C", "3"));
  const TCoverImage first = Picture(8, 6);
  ASSERT_TRUE(SetCover(songs[0].FileName, first));
  ASSERT_TRUE(SetCover(songs[1].FileName, Picture(4, 4)));
  // The page shows the first song's 8x6 picture, greyed until ticked. Ticking writes it to all
  // three songs, including c.mp3, which had none.
  Read();
  editor.SetCurrentPage(TEditorPage::Cover);
  EXPECT_EQ(editor.CoverCaption(), "Обложка 8x6");
  EXPECT_TRUE(editor.CoverCheckBoxVisible());
  EXPECT_TRUE(editor.CoverGrey());
  editor.SetCoverChecked(true);
  EXPECT_FALSE(editor.CoverGrey());
  ASSERT_TRUE(Save());
  for (int row = 0; row < 3; ++row) EXPECT_EQ(CoverOf(row).Bytes(), first.Bytes()) << row;
  EXPECT_FALSE(editor.CoverChecked()) << "the next save writes no cover unless ticked again";

  // With one song selected the box is gone and the picture is not greyed.
  view.SelectOnly(2);
  Read();
  EXPECT_FALSE(editor.CoverCheckBoxVisible());
  EXPECT_FALSE(editor.CoverGrey());
}

TEST_F(TagEditorFrameTest, DeletingTheCoverOfOneSongRemovesIt) {
  AddMp3("a.mp3", Tags("A", "1"));
  ASSERT_TRUE(SetCover(songs[0].FileName, Picture(8, 6)));
  Read();
  editor.SetCurrentPage(TEditorPage::Cover);
  // Deleting ticks the cover and marks its page. The save then removes the picture and keeps the
  // title.
  editor.DeleteCover();
  EXPECT_EQ(editor.CoverCaption(), "Нет обложки");
  EXPECT_TRUE(editor.CoverChecked());
  EXPECT_EQ(editor.PageCaption(TEditorPage::Cover), "Обложка *");
  ASSERT_TRUE(Save());
  EXPECT_TRUE(CoverOf(0).Empty());
  EXPECT_EQ(Read(0).Title, "A");
}

TEST_F(TagEditorFrameTest, APictureIsTakenFromAJpegFileAndNothingElse) {
  AddMp3("a.mp3", Tags("A", "1"));
  AddMp3("b.mp3", Tags("B", "2"));
  const std::string jpeg = dir.WriteFile("b.JPG", test::Jpeg(5, 3));
  dir.WriteFile("a.jpeg", test::Jpeg(2, 2));
  const std::string notJpeg = dir.WriteFile("c.jpg", "not a picture");
  const std::string png = dir.WriteFile("d.png", test::Jpeg(2, 2));
  Read();
  editor.SetCurrentPage(TEditorPage::Cover);
  // Pictures in the songs' folder are found by a .jpg or .jpeg extension in any case and listed in
  // name order, whether or not they hold a picture. The .png is left out even though its bytes are
  // a JPEG.
  EXPECT_EQ(editor.FolderPictures(), (Names{dir / "a.jpeg", jpeg, notJpeg}));

  // A .jpg that holds no picture brings a warning and leaves the cover and the modified state as
  // they were.
  EXPECT_FALSE(editor.LoadCoverFromFile(notJpeg));
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Kind, TMessageKind::Warning);
  EXPECT_EQ(editor.CoverCaption(), "Нет обложки");
  EXPECT_FALSE(editor.Modified());
  EXPECT_FALSE(editor.DropCover(png));
  EXPECT_EQ(ui.Messages.size(), 1u) << "a dropped file of another kind is not taken, silently";

  EXPECT_TRUE(editor.DropCover(jpeg));
  EXPECT_EQ(editor.CoverCaption(), "Обложка 5x3");
  EXPECT_TRUE(editor.CoverChecked());
  EXPECT_EQ(editor.PageCaption(TEditorPage::Cover), "Обложка *");
  editor.SetCurrentPage(TEditorPage::Standard);
  editor.SetCurrentPage(TEditorPage::Cover);
  EXPECT_EQ(editor.CoverCaption(), "Обложка 5x3") << "a pending picture is not replaced by the song's";
  ASSERT_TRUE(Save());
  // The second song ends up with exactly the dropped file's bytes.
  EXPECT_EQ(CoverOf(1).Bytes(), test::Jpeg(5, 3));
}

TEST_F(TagEditorFrameTest, TheCoverIsSavedToTheFileTheUserNames) {
  AddMp3("a.mp3", Tags("A", "1"));
  ASSERT_TRUE(SetCover(songs[0].FileName, Picture(8, 6)));
  Read();
  editor.SetCurrentPage(TEditorPage::Cover);
  // Save choices in order: a file that is written, one in a missing folder that gives an error
  // naming it, and a cancel. No folder is created.
  ui.SaveChoices = {dir / "cover.jpeg", dir / "no such folder/cover.jpeg", std::nullopt};
  editor.SaveCoverToFile();
  EXPECT_EQ(test::ReadWholeFile(dir / "cover.jpeg"), Picture(8, 6).Bytes());
  EXPECT_TRUE(ui.Messages.empty());
  editor.SaveCoverToFile();
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Caption, "Ошибка");
  EXPECT_NE(ui.Messages[0].Text.find("no such folder/cover.jpeg"), std::string::npos);
  editor.SaveCoverToFile();  // cancelled
  EXPECT_EQ(ui.Messages.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir / "no such folder"));
}

// The lyrics page

TEST_F(TagEditorFrameTest, LyricsAreSavedToTheChosenFileOrEachIntoTheChosenFolder) {
  TSong tags = Tags("A", "1");
  tags.Lyrics = "первая\r\nвторая";
  AddMp3("a.mp3", tags);
  AddMp3("b.mp3", Tags("B", "2"));
  tags.Lyrics = "third";
  AddMp3("c.song.mp3", tags);
  // Writing out/.keep makes the out folder, which the folder dialog then returns.
  const std::string out = dir.WriteFile("out/.keep", "");
  const std::string folder = ParentFolder(out);
  ui.FolderChoices = {folder};
  Read();
  // With several songs selected a folder is asked for. Each song with lyrics gets a file named
  // after it with .txt in place of its last extension, so c.song.mp3 gives c.song.txt, and each
  // file starts with the UTF-8 byte-order mark.
  editor.SaveLyricsToFiles();
  EXPECT_EQ(ui.FolderTitles, (Names{"Выберите каталог, для сохранения слов песен, выбранных файлов"}));
  EXPECT_EQ(test::ReadWholeFile(folder + "a.txt"), "\xEF\xBB\xBFпервая\r\nвторая");
  EXPECT_FALSE(std::filesystem::exists(folder + "b.txt")) << "a song without lyrics gets no file";
  EXPECT_EQ(test::ReadWholeFile(folder + "c.song.txt"), "\xEF\xBB\xBFthird");

  // With one song selected a save dialog proposes b.txt beside it, and the typed lyrics, not the
  // stored ones, are written.
  view.SelectOnly(1);
  Read();
  editor.Field(F::Lyrics).SetText("typed");
  ui.SaveChoices = {dir / "typed.txt"};
  editor.SaveLyricsToFiles();
  EXPECT_EQ(ui.ProposedNames, (Names{dir / "b.txt"}));
  EXPECT_EQ(test::ReadWholeFile(dir / "typed.txt"), "\xEF\xBB\xBFtyped");
  EXPECT_TRUE(ui.Messages.empty());
}

TEST_F(TagEditorFrameTest, LyricsAreLoadedFromATextFileInItsEncoding) {
  AddSong("/music/a.mp3", Tags("A", "1"));
  Read();
  editor.SetCurrentPage(TEditorPage::Lyrics);
  // UTF-16 text with its byte-order mark: its LF breaks come back as CRLF and the trailing break
  // is dropped.
  const std::string utf16 = dir.WriteFile("utf16.txt", "\xFF\xFE" + text::ToUtf16Bytes("раз\nдва\n", false));
  const std::string utf8 = dir.WriteFile("utf8.txt", "три\r\nчетыре");
  // File choices in order: UTF-16, UTF-8, a missing file reported in one message, and an empty
  // choice for cancel. Each failure leaves the lyrics as they were.
  ui.FileChoices = {{utf16}, {utf8}, {dir / "missing.txt"}, {}};
  editor.LoadLyricsFromFile();
  EXPECT_EQ(editor.Field(F::Lyrics).Text(), "раз\r\nдва");
  EXPECT_EQ(editor.PageCaption(TEditorPage::Lyrics), "Слова песни *");
  editor.LoadLyricsFromFile();
  EXPECT_EQ(editor.Field(F::Lyrics).Text(), "три\r\nчетыре");
  editor.LoadLyricsFromFile();
  EXPECT_EQ(ui.Messages.size(), 1u) << "a file that cannot be read is reported";
  EXPECT_EQ(editor.Field(F::Lyrics).Text(), "три\r\nчетыре");
  editor.LoadLyricsFromFile();  // cancelled
  EXPECT_EQ(editor.Field(F::Lyrics).Text(), "три\r\nчетыре");
}

}  // namespace
}  // namespace bd
