// Tags from file names: the preview in the song list for each source, and writing
// what the preview shows.

#include "app/TagGeneratorFrame.h"

#include "SongListFixture.h"
#include "base/BrevantDurovaConfig.h"
#include "model/CueSongs.h"
#include "operations/ParseFixtures.h"
#include "operations/ReplaceText.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace bd {
namespace {

using test::OldTags;
using test::TSix;

// Fixture for the tests below: view, songs, dir and ui come from the TSongListTest base, and one
// TfrTagGenerator is shared by each test's steps, so its masks, source and replace settings carry
// from one step of a test to the next.
class TagGeneratorFrameTest : public test::TSongListTest {
 protected:
  // Settings and the shared replace tables are reloaded from empty text so no mask, table or
  // option left by an earlier test changes this test's preview.
  void SetUp() override {
    Settings().LoadFromText("");
    ReplaceTables().LoadFromText("");
  }
  // The tables are emptied again after each test because one test writes entries into this shared
  // store, and any later test would otherwise parse with them.
  void TearDown() override { ReplaceTables().LoadFromText(""); }

  // Copies a row's six sub-item texts into a TSix so a whole row compares in one EXPECT_EQ; going
  // by the expectations, the order is track, title, artist, album, year, genre.
  TSix Shown(int row) const {
    const TSubItems shown = view.SubItems(row);
    return {shown.begin(), shown.end()};
  }

  TfrTagGenerator generator;
};

// The second song is added unselected (third argument false), so ReadFiles must leave its
// sub-items as its own tags while the selected rows get the parsed values.
TEST_F(TagGeneratorFrameTest, FileNamesFillTheSelectedRows) {
  AddSong("/music/03 - Queen - Bohemian Rhapsody.mp3", OldTags());
  AddSong("/music/04 - Queen - Anyway.mp3", OldTags(), false);
  const int inFolder = AddSong("/music/Queen: Live.2.mp3", OldTags());
  // Only the caption is changed to carry a folder part; the song's file name stays as it was.
  view.UpdateTexts(inFolder, "Queen - Live/Queen: Live.2.mp3", view.SubItems(inFolder));
  // With this mask, "03 - Queen - Bohemian Rhapsody" splits at each " - " into track 03, artist
  // Queen and title Bohemian Rhapsody, while album, year and genre are not in the mask and keep
  // the OldTags values.
  generator.SetMask(TfrTagGenerator::frMaskFile1, "<track> - <artist> - <title>");
  generator.ReadFiles(view, songs);

  EXPECT_EQ(Shown(0), (TSix{"03", "Bohemian Rhapsody", "Queen", "Old album", "1999", "Pop"}));
  EXPECT_EQ(Shown(1), FileSongSubItems(OldTags()));
  // A caption's folder goes; only the last dot starts the extension; ":" is part of a
  // name here.
  EXPECT_EQ(Shown(inFolder)[0], "Queen: Live.2");
  // The preview fills only sub-items: the caption stays the file name, the first column reads
  // "Имя" for the file-name source, and the songs themselves change only on SaveFiles.
  EXPECT_EQ(view.Caption(0), "03 - Queen - Bohemian Rhapsody.mp3");
  EXPECT_EQ(view.Columns()[0], "Имя");
  EXPECT_EQ(songs[0].Title, "Old title");  // nothing written yet
}

TEST_F(TagGeneratorFrameTest, TablesAndCaseChangeOnlyTheParsedFields) {
  // The table is written to the shared ReplaceTables store; UpdateReplaceText has the generator
  // read it again before CheckByName can find the table by name.
  ReplaceTables().WriteString("Queen", "Queen", "Королева");
  generator.RegRep().UpdateReplaceText();
  ASSERT_TRUE(generator.RegRep().CheckByName("Queen"));
  // Case index 2 gives the upper-case row below. The key "Queen" does not match the lower-case
  // "queen" of the file name, so the table changes nothing and only the case applies. The album
  // "Queen album" is not in the mask and stays untouched.
  generator.RegRep().SetRegIndex(2);
  TSong tags = OldTags();
  tags.Album = "Queen album";
  AddSong("/music/queen - bohemian rhapsody.mp3", tags);
  generator.SetMask(TfrTagGenerator::frMaskFile1, "<artist> - <title>");
  generator.ReadFiles(view, songs);
  EXPECT_EQ(Shown(0), (TSix{"9", "BOHEMIAN RHAPSODY", "QUEEN", "Queen album", "1999", "Pop"}));

  // The preview follows each RegRep change with no further ReadFiles call: with the table
  // unchecked, index 4 turns "bohemian rhapsody" and "queen" into "Bohemian Rhapsody" and "Queen".
  generator.RegRep().SetChecked(0, false);
  generator.RegRep().SetRegIndex(4);
  EXPECT_EQ(Shown(0), (TSix{"9", "Bohemian Rhapsody", "Queen", "Queen album", "1999", "Pop"}));
  // With the key "queen", the table turns "queen" into "королева" first, and case index 4 then
  // gives "Королева"; had the case come first, "Queen" would no longer match the key.
  ReplaceTables().WriteString("Queen", "queen", "королева");
  generator.RegRep().UpdateReplaceText();
  generator.RegRep().CheckByName("Queen");
  EXPECT_EQ(Shown(0)[2], "Королева") << "the table comes before the case";
}

TEST_F(TagGeneratorFrameTest, TagsBuildTheTextThatIsParsed) {
  TSong tags = OldTags();
  tags.Artist = "AC/DC";
  tags.Title = "Back in Black Vol. 2";
  tags.Track = "3/12";
  AddSong("/music/a.mp3", tags);
  AddSong("/music/b.mp3", OldTags(), false);
  // In the tags source each selected row's text is built from its tags with mask 3 and then parsed
  // back with mask 4.
  generator.SetModeButton(TfrTagGenerator::lrTags);
  // "<num 2d>" is a two-digit running number: the first selected row gets "01", so the built text
  // is "01 3/12_Back in Black Vol. 2 - AC/DC".
  generator.SetMask(TfrTagGenerator::frMaskFile3, "<num 2d> <track>_<title> - <artist>");
  // Parsing that text, "<x>" takes "01", track takes "3/12", artist takes "Back in Black Vol. 2"
  // and title takes "AC/DC", which swaps the two fields in the row.
  generator.SetMask(TfrTagGenerator::frMaskFile4, "<x> <track>_<artist> - <title>");
  generator.ReadFiles(view, songs);

  EXPECT_EQ(view.Columns()[0], "Строка из тега");
  EXPECT_EQ(view.Caption(0), "01 3/12_Back in Black Vol. 2 - AC/DC");
  // The unselected row builds no text and keeps its file name as its caption.
  EXPECT_EQ(view.Caption(1), "b.mp3");
  // Setting mask 4 to its own text runs the preview again; the caption still starts with "01", so
  // the counter restarts for each preview instead of going on to "02".
  generator.SetMask(TfrTagGenerator::frMaskFile4, generator.Mask(TfrTagGenerator::frMaskFile4));
  EXPECT_EQ(view.Caption(0), "01 3/12_Back in Black Vol. 2 - AC/DC") << "every preview numbers from 1";
  // "/" in tags is text, not a folder, and a dot starts no extension.
  EXPECT_EQ(Shown(0), (TSix{"3/12", "AC/DC", "Back in Black Vol. 2", "Old album", "1999", "Pop"}));

  // Going back to the file-name source restores both the column header and the file-name caption.
  generator.SetModeButton(TfrTagGenerator::lrFileName);
  EXPECT_EQ(view.Columns()[0], "Имя");
  EXPECT_EQ(view.Caption(0), "a.mp3");
}

TEST_F(TagGeneratorFrameTest, ImportedLinesGoToTheSelectedRowsInTurn) {
  AddSong("/music/01 - First.mp3", OldTags());
  AddSong("/music/skipped.mp3", OldTags(), false);
  AddSong("/music/02 - Second.mp3", OldTags());
  AddSong("/music/03 - Third.mp3", OldTags());
  // Two CRLF lines for three selected rows: the first line goes to the first row, the second line
  // skips the unselected row and goes to the third, and the fourth row has no line left.
  const std::string lines = dir.WriteFile("lines.txt", "11 - Один. Два.mp3\r\n12 - Дважды\r\n");
  generator.SetModeButton(TfrTagGenerator::lrImport);
  generator.SetMask(TfrTagGenerator::frMaskFile2, "<track> - <title>");
  ASSERT_TRUE(generator.OpenTextFile(lines));
  generator.ReadFiles(view, songs);

  EXPECT_EQ(view.Columns()[0], "Текстовый файл lines.txt");
  EXPECT_EQ(view.Caption(0), "11 - Один. Два.mp3");
  EXPECT_EQ(Shown(0)[1], "Один. Два") << "everything from the last dot is cut";
  EXPECT_EQ(Shown(1), FileSongSubItems(OldTags()));
  EXPECT_EQ(Shown(2)[1], "Дважды");
  // Here the file name is still parsed with mask 2, giving track 03 and title Third.
  EXPECT_EQ(view.Caption(3), "03 - Third.mp3") << "a row beyond the last line keeps its file name";
  EXPECT_EQ(Shown(3)[0], "03");
  EXPECT_EQ(Shown(3)[1], "Third");
}

TEST_F(TagGeneratorFrameTest, AnUnreadableTextFileIsShownAndChangesNothing) {
  AddSong("/music/01 - First.mp3", OldTags());
  generator.SetModeButton(TfrTagGenerator::lrImport);
  generator.SetMask(TfrTagGenerator::frMaskFile2, "<track> - <title>");
  // The preview is built before the failed open so that the unchanged row can be checked
  // afterwards.
  generator.ReadFiles(view, songs);
  EXPECT_FALSE(generator.OpenTextFile(dir / "missing.txt"));
  // The failure is reported as one error box whose text names the file, and the list of imported
  // lines stays empty.
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_NE(ui.Messages[0].Text.find("missing.txt"), std::string::npos);
  EXPECT_EQ(ui.Messages[0].Kind, TMessageKind::Error);
  EXPECT_TRUE(generator.TextFileImport().empty());
  EXPECT_EQ(Shown(0)[1], "First");
}

TEST_F(TagGeneratorFrameTest, TheChosenTextFileIsReadAgainAfterAnEdit) {
  AddSong("/music/a.mp3", OldTags());
  int stateChanges = 0;
  // Counts OnStateChanged calls so the test can check that a successful open raises it.
  generator.OnStateChanged = [&] { ++stateChanges; };
  generator.SetModeButton(TfrTagGenerator::lrImport);
  generator.SetMask(TfrTagGenerator::frMaskFile2, "<title>");
  generator.ReadFiles(view, songs);
  EXPECT_FALSE(generator.ReloadTextFile()) << "no file yet";
  // ui.FileChoices is still empty here, so the scripted dialog answers as cancelled.
  EXPECT_FALSE(generator.OpenTextFileFromDialog()) << "the dialog was cancelled";
  EXPECT_EQ(generator.TextFilePath(), "");
  // The count is reset so that only the successful open below is counted; the test expects exactly
  // one call.
  stateChanges = 0;

  const std::string lines = dir.WriteFile("titles.txt", "Первая\n");
  ui.FileChoices.push_back({lines});
  ASSERT_TRUE(generator.OpenTextFileFromDialog());
  EXPECT_EQ(generator.TextFilePath(), lines);
  EXPECT_EQ(Shown(0)[1], "Первая");
  EXPECT_EQ(stateChanges, 1);

  // The file is rewritten at the same path; ReloadTextFile reads the stored path again, so the
  // preview shows the new line.
  dir.WriteFile("titles.txt", "Вторая\n");
  ASSERT_TRUE(generator.ReloadTextFile());
  EXPECT_EQ(Shown(0)[1], "Вторая");
  std::filesystem::remove(lines);
  EXPECT_FALSE(generator.ReloadTextFile());
  // The only message is the failed reload's: the earlier "no file" reload and the cancelled dialog
  // produced none.
  EXPECT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(Shown(0)[1], "Вторая") << "the lines read last stay";
}

TEST_F(TagGeneratorFrameTest, EachMaskEntryIsLabelledAndPreviewsAsItChanges) {
  const std::pair<TfrTagGenerator::TMaskEntry, std::string> labels[] = {
      {TfrTagGenerator::frMaskFile1, "Маска файла"},
      {TfrTagGenerator::frMaskFile2, "Маска строки"},
      {TfrTagGenerator::frMaskFile3, "Создаем строку из тегов"},
      {TfrTagGenerator::frMaskFile4, "Маска строки"},
  };
  // Masks 2 and 4 share the label "Маска строки"; each pair is checked by its entry, not by its
  // position.
  for (const auto& [entry, label] : labels) EXPECT_EQ(generator.MaskFile(entry).Label(), label);

  AddSong("/music/07 - Intro.mp3", OldTags());
  generator.ReadFiles(view, songs);
  generator.MaskFile(TfrTagGenerator::frMaskFile1).SetText("<track> - ");
  // Position 10 is the end of the 10-character text "<track> - ", so the token is appended; the
  // preview follows the edit and shows "Intro" from "07 - Intro".
  generator.MaskFile(TfrTagGenerator::frMaskFile1).InsertToken("<title>", {10, 0});
  EXPECT_EQ(generator.Mask(TfrTagGenerator::frMaskFile1), "<track> - <title>");
  EXPECT_EQ(Shown(0)[1], "Intro");
}

TEST_F(TagGeneratorFrameTest, AnIPodOffersNoFileNames) {
  AddSong("/music/01 - First.mp3", OldTags());
  generator.ReadFiles(view, songs);
  // Button 2 is the third of the three buttons; after the switch to iPod only two remain, and the
  // expectations show the choice reset to button 0, the tags source.
  generator.SetModeButton(2);
  generator.SetInterfaceMode(TInterfaceMode::imIPod);
  EXPECT_EQ(generator.ModeButtons(), (std::vector<std::string>{"Из тега", "Импорт"}));
  EXPECT_EQ(generator.ModeButton(), 0);
  EXPECT_EQ(generator.Layer(), TfrTagGenerator::lrTags);
  generator.SetModeButton(1);
  EXPECT_EQ(generator.Layer(), TfrTagGenerator::lrImport);

  // CUE mode brings back all three buttons, returns to the file-name source and redraws the
  // captions from file names.
  generator.SetInterfaceMode(TInterfaceMode::imCUE);
  EXPECT_EQ(generator.ModeButtons(), (std::vector<std::string>{"Имя файла", "Из тега", "Импорт"}));
  EXPECT_EQ(generator.Layer(), TfrTagGenerator::lrFileName);
  EXPECT_EQ(view.Columns()[0], "Имя");
  EXPECT_EQ(view.Caption(0), "01 - First.mp3");
}

TEST_F(TagGeneratorFrameTest, CueRowsKeepTheirNumbers) {
  AddSong("/music/05 - Image.flac", OldTags());
  generator.SetInterfaceMode(TInterfaceMode::imCUE);
  generator.SetMask(TfrTagGenerator::frMaskFile1, "<track> - <title>");
  generator.ReadFiles(view, songs);
  // The mask gives track "05", yet the row keeps "9" from OldTags: in CUE mode the parsed track
  // does not replace the row's number, while the title is still taken.
  EXPECT_EQ(Shown(0), (TSix{"9", "Image", "Old artist", "Old album", "1999", "Pop"}));
}

TEST_F(TagGeneratorFrameTest, SavesWhatThePreviewShowsAndReportsEachFailure) {
  // The scripted progress records each file it is given and how often it is closed.
  test::TScriptedProgress progress;
  AddMp3("01 - Первая.mp3");
  AddMp3("02 - Gone.mp3");
  AddMp3("03 - Unselected.mp3");
  // The third file is deselected, so it is neither written nor handed to the progress.
  view.Select(2, false);
  generator.SetMask(TfrTagGenerator::frMaskFile1, "<track> - <title>");
  generator.ReadFiles(view, songs);
  // The second file is replaced by a folder between the preview and the save.
  std::filesystem::remove(songs[1].FileName.str());
  std::filesystem::create_directory(songs[1].FileName.str());

  // SaveFiles gathers the failures into one TBatchResult and reports them in one warning box; the
  // failing file is still handed to the progress, which is closed once.
  const TBatchResult failures = generator.SaveFiles(view, songs);
  ASSERT_EQ(failures.Failures().size(), 1u);
  EXPECT_EQ(failures.Failures()[0].Name, "02 - Gone.mp3");
  EXPECT_FALSE(failures.Failures()[0].Reason.empty());
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Caption, "Ошибка");
  EXPECT_EQ(ui.Messages[0].Kind, TMessageKind::Warning);
  // The text must start with "Не удалось сохранить \r", then the file name and an opening
  // parenthesis before the reason; the reason itself is not fixed.
  EXPECT_EQ(ui.Messages[0].Text.rfind("Не удалось сохранить \r02 - Gone.mp3 (", 0), 0u) << ui.Messages[0].Text;
  EXPECT_EQ(progress.Handled, (std::vector<std::string>{songs[0].FileName, songs[1].FileName}));
  EXPECT_EQ(progress.Closes, 1);

  TSong read;
  ASSERT_TRUE(ReadSong(songs[0].FileName, read));
  EXPECT_EQ(read.Track, "01");
  EXPECT_EQ(read.Title, "Первая");
  // After the save the written song replaces the listed one, so songs[0] shows the title read from
  // the file.
  EXPECT_EQ(songs[0].Title, "Первая") << "a written song replaces the listed one";
  EXPECT_EQ(songs[1].Title, "") << "a failed one stays as it was";
  ASSERT_TRUE(ReadSong(songs[2].FileName, read));
  EXPECT_EQ(read.Title, "");
}

TEST_F(TagGeneratorFrameTest, StopEndsTheSavingAfterTheCurrentSong) {
  test::TScriptedProgress progress(1);
  AddMp3("01 - One.mp3");
  AddMp3("02 - Two.mp3");
  generator.SetMask(TfrTagGenerator::frMaskFile1, "<track> - <title>");
  generator.ReadFiles(view, songs);
  EXPECT_TRUE(generator.SaveFiles(view, songs).Empty());
  TSong read;
  ASSERT_TRUE(ReadSong(songs[0].FileName, read));
  EXPECT_EQ(read.Title, "One");
  ASSERT_TRUE(ReadSong(songs[1].FileName, read));
  EXPECT_EQ(read.Title, "");
}

TEST_F(TagGeneratorFrameTest, CueTracksAreWrittenToTheirOwnPlaceInTheSheet) {
  const std::string cue = WriteCueAlbum("", {"Кино - Кукушка", "Аквариум - Город"});
  TCueSongs sheet;
  TSongs tracks;
  ASSERT_TRUE(sheet.Read(cue, tracks));
  for (const TSong& track : tracks) AddSong(track.FileName, track);
  // Passing the sheet is what sends the saves into the cue sheet rather than to the tracks' files.
  generator.SetInterfaceMode(TInterfaceMode::imCUE, &sheet);
  generator.SetModeButton(TfrTagGenerator::lrTags);
  generator.SetMask(TfrTagGenerator::frMaskFile3, "<title>");
  // Each track's text is its title alone and is split at " - " by mask 4; reading the sheet again
  // with a fresh TCueSongs shows that each track got its own artist and title.
  generator.SetMask(TfrTagGenerator::frMaskFile4, "<artist> - <title>");
  generator.ReadFiles(view, songs);
  ASSERT_TRUE(generator.SaveFiles(view, songs).Empty());

  ASSERT_TRUE(TCueSongs().Read(cue, tracks));
  ASSERT_EQ(tracks.size(), 2u);
  EXPECT_EQ(tracks[0].Artist, "Кино");
  EXPECT_EQ(tracks[0].Title, "Кукушка");
  EXPECT_EQ(tracks[1].Artist, "Аквариум");
  EXPECT_EQ(tracks[1].Title, "Город");
}

TEST_F(TagGeneratorFrameTest, AnIPodSongWithoutTheDeviceFailsWithItsReason) {
  AddSong("/ipod/01 - One.mp3", OldTags());
  generator.SetInterfaceMode(TInterfaceMode::imIPod);
  generator.ReadFiles(view, songs);
  EXPECT_FALSE(generator.SaveFiles(view, songs).Empty());
  ASSERT_EQ(ui.Messages.size(), 1u);
  // The reason in parentheses comes from the missing device, because no TIPodTracks was set.
  EXPECT_EQ(ui.Messages[0].Text, "Не удалось сохранить \r01 - One.mp3 (iPod не подключен)");
}

// Stands for the iPod page: the edits it is given and its database writes.
class TRecordedIPod final : public TIPodTracks {
 public:
  explicit TRecordedIPod(TWriteResult commit) : commit_(std::move(commit)) {}
  bool LoadTrackArtwork(const TSong&, TCoverImage&) override { return false; }
  // Records every song and edit it is given and refuses only "#0002", so one track fails in every
  // run.
  TWriteResult SaveTrack(const TSong& song, const TIPodTrackEdit& edit) override {
    Saved.push_back(song);
    Edits.push_back(edit);
    return song.FileName == "#0002" ? TWriteResult::Failure("на iPod нет дорожки 2") : TWriteResult::Success();
  }
  // Counts the database writes and returns the result chosen for this run.
  TWriteResult Commit() override {
    ++Commits;
    return commit_;
  }

  std::vector<TSong> Saved;
  std::vector<TIPodTrackEdit> Edits;
  int Commits = 0;

 private:
  TWriteResult commit_;
};

// The songs of an iPod go to their tracks' tags, one database write for the whole save.
TEST_F(TagGeneratorFrameTest, IPodSongsAreWrittenWithOneDatabaseWrite) {
  struct TCase {
    TWriteResult Commit;
    std::vector<std::string> Failures;
  };
  // When the commit itself fails, one more failure named "iPod" follows the refused track.
  const TCase cases[] = {
      {TWriteResult::Success(), {"#0002"}},
      {TWriteResult::Failure("база iPod не записана"), {"#0002", "iPod"}},
  };
  // The songs are added once, outside the loop, so the second case runs on the songs the first
  // case already saved.
  for (const char* track : {"#0001", "#0002", "#0003"}) AddSong(track, OldTags());
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Commit.Reason());
    test::TScriptedProgress progress;
    // A new device for each case, so the Saved, Edits and Commits counts start from zero.
    TRecordedIPod device(test.Commit);
    generator.SetIPodTracks(&device);
    generator.SetInterfaceMode(TInterfaceMode::imIPod);  // its first source is the tags
    // Mask 3 builds each text from the album, and mask 4 puts that text into the title, so every
    // track's title becomes "Old album".
    generator.SetMask(TfrTagGenerator::frMaskFile3, "<album>");
    generator.SetMask(TfrTagGenerator::frMaskFile4, "<title>");
    generator.ReadFiles(view, songs);

    const TBatchResult failures = generator.SaveFiles(view, songs);
    std::vector<std::string> failed;
    for (const auto& failure : failures.Failures()) failed.push_back(failure.Name);
    EXPECT_EQ(failed, test.Failures);
    // All three tracks are sent even though "#0002" is refused, and the whole save ends in one
    // Commit.
    ASSERT_EQ(device.Saved.size(), 3u);
    EXPECT_EQ(device.Commits, 1);
    for (size_t i = 0; i < device.Saved.size(); ++i) {
      EXPECT_EQ(device.Saved[i].Title, "Old album");
      EXPECT_TRUE(device.Edits[i].Tags);
      EXPECT_FALSE(device.Edits[i].Lyrics);
      EXPECT_EQ(device.Edits[i].Cover, TIPodTrackEdit::TCover::Keep);
    }
    EXPECT_EQ(songs[0].Title, "Old album");
    EXPECT_EQ(songs[1].Title, OldTags().Title) << "a refused track stays as it was";
    // The generator keeps only a pointer, and device is destroyed at the end of this iteration, so
    // it is detached first.
    generator.SetIPodTracks(nullptr);
  }
}

}  // namespace
}  // namespace bd
