/*
 * Exercises the set command: field options write tags into MP3, WAV and CUE files, with masks such
 * as <title> expanded against the song as read, then replace tables and case applied. The fixture
 * builds tagged songs through Mp3 and WriteSong, runs the program with Bdtag or DryRun, and reads
 * results back with Shown and ShownFields, so each test checks what the files hold rather than the
 * command's own output. Failure tests check that bad files are named on stderr in argument order
 * while the rest are still written, and that usage errors leave the file byte for byte unchanged.
 */
#include "CliTestSupport.h"
#include "formats/ID3v2Library.h"
#include "model/CoverImage.h"
#include "model/SongListView.h"

#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

namespace bd {
namespace {

class SetCommandTest : public test::TBdtagTest {
 protected:
  // An MP3 and a WAV that already carry every field.
  std::vector<std::string> TaggedSongs() {
    // Every field is filled, so a test can show that the fields it does not name survive; the
    // track keeps its '1/11' total form.
    TSong song;
    song.Title = "Группа крови";
    song.Artist = "Кино";
    song.Album = "Группа крови";
    song.Year = "1988";
    song.Track = "1/11";
    song.Comment = "первая сторона";
    // The WAV gets the same tags through WriteSong. EXPECT rather than ASSERT lets the helper
    // still return both paths when tagging fails.
    const std::string wav = dir.WriteFile("song.wav", test::Wav(1, 8000, std::string(1600, '\0')));
    const TWriteResult written = WriteSong(wav, song);
    EXPECT_TRUE(written) << written.Reason();
    // Element 0 is the MP3 and element 1 the WAV; the tests index them that way.
    return {Mp3("song.mp3", song), wav};
  }

  // A leaner song with no album or comment, for tests about titles, track numbers and order; the
  // caller picks both the title and the track text.
  std::string TaggedMp3(const std::string& name, const std::string& title, const std::string& track) {
    TSong song;
    song.Title = title;
    song.Artist = "Кино";
    song.Year = "1988";
    song.Track = track;
    return Mp3(name, song);
  }

  void WriteReplaceTables(const std::string& ini) const {
    // Tables live in the settings folder as INI text: a [name] section per table, with from=to
    // lines under it.
    config.WriteFile("Brevant Durova/ReplaceText.ini", ini);
  }

  // The song list's rows of the files as they read now: the column titles, then a
  // line of tab-separated cells per file.
  static std::string ListedRows(const std::vector<std::string>& files) {
    // The first column is the bare file name, without its folder, followed by the row's shown
    // values, so the text can be compared whole with a dry run's output.
    std::ostringstream rows;
    const auto columns = FileSongColumns();
    for (size_t i = 0; i < columns.size(); ++i) rows << (i == 0 ? "" : "\t") << columns[i];
    rows << "\n";
    for (const std::string& file : files) {
      rows << ExtractFileName(file);
      for (const std::string& value : ShownRowValues(file)) rows << "\t" << value;
      rows << "\n";
    }
    return rows.str();
  }
};

TEST_F(SetCommandTest, OnlyTheNamedFieldsChange) {
  const auto files = TaggedSongs();
  // An empty --comment must clear the comment, not be ignored; a successful run prints nothing.
  const auto result = Bdtag({"set", "--album", "Звезда по имени Солнце", "--comment", "", files[0], files[1]});
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(result.Out, "");
  const TFields expected = {{"album", "Звезда по имени Солнце"}, {"comment", ""}, {"title", "Группа крови"},
                            {"artist", "Кино"}, {"year", "1988"}, {"track", "1/11"}};
  // Both formats must show the same six fields: the two named ones replaced, the other four as
  // TaggedSongs wrote them.
  for (const std::string& file : files)
    EXPECT_EQ(ShownFields(file, {"album", "comment", "title", "artist", "year", "track"}), expected) << file;
}

TEST_F(SetCommandTest, AnUntaggedMp3GetsNoTrackZero) {
  // These are bare MPEG frames with no tag at all, and setting only the title must not invent a
  // track number.
  const std::string mp3 = dir.WriteFile("bare.mp3", test::MpegFrames(20));
  ASSERT_EQ(Bdtag({"set", "--title", "x", mp3}).ExitCode, 0);
  TID3v2Tag tag;
  ASSERT_EQ(tag.LoadFromFile(mp3), 0);
  EXPECT_EQ(tag.GetUnicodeText("TIT2"), "x");
  // An empty TRCK text means no track number was written.
  EXPECT_EQ(tag.GetUnicodeText("TRCK"), "");
}

TEST_F(SetCommandTest, LyricLinesEndInCarriageReturnLineFeed) {
  const auto files = TaggedSongs();
  // The file mixes '\n' and '\r\n' endings; all of them come out as '\r\n', and the final line
  // break is kept.
  const std::string lyrics = dir.WriteFile("lyrics.txt", "Тёплое место,\nно улицы ждут\r\nотпечатков наших ног.\n");
  ASSERT_EQ(Bdtag({"set", "--lyrics-file", lyrics, files[0]}).ExitCode, 0);
  EXPECT_EQ(Shown(files[0])["lyrics"], "Тёплое место,\r\nно улицы ждут\r\nотпечатков наших ног.\r\n");
  // Lyrics given inline get the same conversion: 'a\nb' becomes 'a\r\nb'.
  ASSERT_EQ(Bdtag({"set", "--lyrics", "a\nb", files[1]}).ExitCode, 0);
  EXPECT_EQ(Shown(files[1])["lyrics"], "a\r\nb");
}

TEST_F(SetCommandTest, FailedFilesAreNamedWithTheReasonAndTheOthersWritten) {
  const auto files = TaggedSongs();
  const std::string notes = dir.WriteFile("notes.txt", "x");
  const std::string missing = dir / "missing.mp3";
  // A missing path, a non-audio file, then a good song. Both failures are listed with their
  // reasons under one heading in argument order, and the song is still written.
  const auto result = Bdtag({"set", "--title", "Новое", missing, notes, files[0]});
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_NE(result.Err.find("Не удалось сохранить\n" + missing + " (No such file or directory)\n" + notes +
                            " (не аудиофайл поддерживаемого формата)"),
            std::string::npos)
      << result.Err;
  EXPECT_EQ(Shown(files[0])["title"], "Новое");
  // The non-audio file is left exactly as it was.
  EXPECT_EQ(test::ReadWholeFile(notes), "x");
}

// Files are written several at once; what is said of them keeps the order they were
// given in, whether a file could not be read or could not be written.
TEST_F(SetCommandTest, FailuresAreListedInTheOrderOfTheFiles) {
  std::vector<std::string> files;
  // The read-only files sit between writable ones, and a missing path is inserted among them. If
  // files written side by side reported in finishing order, the error text below would come out
  // shuffled.
  for (const char* name : {"locked1.mp3", "a.mp3", "locked2.mp3", "b.mp3", "c.mp3", "locked3.mp3"})
    files.push_back(TaggedMp3(name, "old", ""));
  for (const std::string& file : {files[0], files[2], files[5]})
    std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
  const std::string missing = dir / "missing.mp3";
  const auto result = Bdtag({"set", "--title", "Новое", files[0], files[1], missing, files[2], files[3], files[4],
                             files[5]});
  EXPECT_EQ(result.ExitCode, 1);
  const std::string readOnly = " (файл только для чтения)\n";
  // The expected text interleaves the read-only failures and the missing file exactly as they were
  // given on the command line.
  EXPECT_NE(result.Err.find("Не удалось сохранить\n" + files[0] + readOnly + missing + " (No such file or directory)\n" +
                            files[2] + readOnly + files[5] + readOnly),
            std::string::npos)
      << result.Err;
  for (const std::string& file : {files[1], files[3], files[4]}) EXPECT_EQ(Shown(file)["title"], "Новое");
  // A read-only file keeps its old title.
  EXPECT_EQ(Shown(files[0])["title"], "old");
}

// The second save of a file starts from what the first wrote, though the files between
// are written beside it.
TEST_F(SetCommandTest, AFileGivenTwiceIsEditedAsTheFirstSaveLeftIt) {
  const std::string a = TaggedMp3("a.mp3", "a", "");
  const std::string b = TaggedMp3("b.mp3", "b", "");
  const std::string c = TaggedMp3("c.mp3", "c", "");
  const std::string otherName = dir / "also a.mp3";
  // A hard link is a second name for the same file, so a save through it must also build on the
  // earlier saves.
  std::filesystem::create_hard_link(a, otherName);
  // The mask '<title>!' appends one '!' per save. a is saved three times by name and once through
  // the link, so the result is 'a!!!!'. That only holds if each save reads what the previous one
  // wrote.
  EXPECT_EQ(Bdtag({"set", "--title", "<title>!", a, b, a, c, otherName, a}).ExitCode, 0);
  EXPECT_EQ(Shown(a)["title"], "a!!!!");
  EXPECT_EQ(Shown(b)["title"], "b!");
}

TEST_F(SetCommandTest, CoverIsSetAndDeleted) {
  const auto files = TaggedSongs();
  // The JPEG bytes are kept to compare with what each file stores.
  const std::string jpeg = test::Jpeg(30, 20);
  const std::string cover = dir.WriteFile("cover.jpg", jpeg);
  // A cover and a title go into both formats in one run, and the cover bytes must come back
  // unchanged.
  ASSERT_EQ(Bdtag({"set", "--title", "С обложкой", "--cover", cover, files[0], files[1]}).ExitCode, 0);
  for (const std::string& file : files) {
    TCoverImage written;
    ASSERT_TRUE(LoadCover(file, written)) << file;
    EXPECT_EQ(written.Bytes(), jpeg);
    EXPECT_EQ(Shown(file)["title"], "С обложкой");
  }
  // Deleting the MP3's cover leaves the WAV's, so the option touches only the files named.
  ASSERT_EQ(Bdtag({"set", "--delete-cover", files[0]}).ExitCode, 0);
  TCoverImage left;
  EXPECT_FALSE(LoadCover(files[0], left));
  EXPECT_TRUE(LoadCover(files[1], left));
}

TEST_F(SetCommandTest, UsageErrorsWriteNothing) {
  const auto files = TaggedSongs();
  // The MP3 is snapshotted so that, after every case, it can be checked byte for byte.
  const std::string before = test::ReadWholeFile(files[0]);
  const std::string jpeg = dir.WriteFile("cover.jpg", test::Jpeg(4, 4));
  const std::string png = dir.WriteFile("cover.png", test::PngSignature());
  // The cases are: no arguments, no field, no file, an option missing its value, a misspelt
  // option, --cover with --delete-cover, a file holding only a PNG signature, non-UTF-8 text, a
  // missing lyrics file, --case given 5 or a path, an unknown table, and an empty argument.
  const std::vector<std::vector<std::string>> cases = {
      {"set"},
      {"set", files[0]},  // nothing to write
      {"set", "--title", "x"},
      {"set", files[0], "--title"},
      {"set", "--titel", "x", files[0]},
      {"set", "--cover", jpeg, "--delete-cover", files[0]},
      {"set", "--cover", png, files[0]},
      {"set", "--title", "\xC0\xC1", files[0]},  // not UTF-8
      {"set", "--lyrics-file", dir / "missing.txt", files[0]},
      {"set", "--title", "x", "--case", "5", files[0]},
      {"set", "--title", "x", "--case", files[0]},
      {"set", "--title", "x", "--replace", "Нет такой", files[0]},
      {"set", "--title", "x", "", files[0]},
  };
  for (const auto& args : cases) ExpectUsageError(args);
  EXPECT_EQ(test::ReadWholeFile(files[0]), before);
}

TEST_F(SetCommandTest, AFileNamedLikeAnOptionFollowsTheDoubleDash) {
  const auto files = TaggedSongs();
  const std::string odd = dir / "-odd.mp3";
  std::filesystem::copy_file(files[0], odd);
  const auto previous = std::filesystem::current_path();
  // The test runs from dir, so the file is named by its bare name starting with '-'. The old
  // working directory is restored before the ASSERT, which could otherwise return early and leave
  // it changed.
  std::filesystem::current_path(dir.Path());
  // The first '--' is the title's value and the second ends the options, after which '-odd.mp3' is
  // taken as a file.
  const int exitCode = Bdtag({"set", "--title", "--", "--", "-odd.mp3"}).ExitCode;
  std::filesystem::current_path(previous);
  ASSERT_EQ(exitCode, 0);
  EXPECT_EQ(Shown(odd)["title"], "--");
}

TEST_F(SetCommandTest, DryRunShowsTheRowsThatARealRunWrites) {
  const std::string first = TaggedMp3("b.mp3", "группа крови", "1/11");
  const std::string second = TaggedMp3("a.mp3", "звезда по имени солнце", "7");
  // The track is padded to two digits, the title kept as read, the album built from two fields,
  // and case 4 applied. The files are given in reverse name order.
  const std::vector<std::string> edit = {"set",  "--track", "<track 2d>", "--title", "<title>",
                                         "--album", "<artist> – <year>", "--case", "4",
                                         second, first};
  const std::string before = test::ReadWholeFile(first);
  // The dry run must leave the file untouched.
  const auto preview = DryRun(edit);
  ASSERT_EQ(preview.ExitCode, 0) << preview.Err;
  EXPECT_EQ(test::ReadWholeFile(first), before);

  ASSERT_EQ(Bdtag(edit).ExitCode, 0);
  // This is compared after the real run: the preview must equal the rows the files show now, in
  // the order given, so preview and write agree.
  EXPECT_EQ(preview.Out, ListedRows({second, first}));
  // '<track 2d>' turns '1/11' into '01', dropping the total. Case 4 capitalises each word of the
  // titles.
  EXPECT_EQ(ShownFields(first, {"track", "title", "album"}),
            (TFields{{"track", "01"}, {"title", "Группа Крови"}, {"album", "Кино – 1988"}}));
  EXPECT_EQ(ShownFields(second, {"track", "title"}), (TFields{{"track", "07"}, {"title", "Звезда По Имени Солнце"}}));
}

TEST_F(SetCommandTest, TheCounterNumbersTheSongsInTheOrderGiven) {
  const std::string c = TaggedMp3("c.mp3", "c", "");
  const std::string a = TaggedMp3("a.mp3", "a", "");
  const std::string b = TaggedMp3("b.mp3", "b", "");
  const std::string notes = dir.WriteFile("notes.txt", "x");
  // c is given first, so the numbers visibly follow argument order, not name order.
  EXPECT_EQ(Bdtag({"set", "--track", "<num 2d>", c, notes, a, b}).ExitCode, 1);  // no song, no number
  EXPECT_EQ(Shown(c)["track"], "01");
  EXPECT_EQ(Shown(a)["track"], "02");
  EXPECT_EQ(Shown(b)["track"], "03");
}

TEST_F(SetCommandTest, OnlyTheListedFieldsAreMasksEvaluatedForTheSongAsRead) {
  const auto files = TaggedSongs();
  // Title and artist swap through masks evaluated on the original values. Comment, composer and
  // lyrics keep '<title>' or '<artist>' as literal text, so only the title and artist expand
  // masks.
  const auto result = Bdtag({"set", "--title", "<artist>", "--artist", "<title>", "--comment", "<title>",
                             "--composer", "<artist>", "--lyrics", "<title>", files[0]});
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(ShownFields(files[0], {"title", "artist", "comment", "composer", "lyrics"}),
            (TFields{{"title", "Кино"},
                     {"artist", "Группа крови"},
                     {"comment", "<title>"},
                     {"composer", "<artist>"},
                     {"lyrics", "<title>"}}));
}

TEST_F(SetCommandTest, TablesThenCaseApplyToTheMaskFieldsOnly) {
  // Two tables are used, the second empty, so several --replace options are taken in one run.
  WriteReplaceTables("[Сокращения]\nГруппа=Гр.\n[Пусто]\n");
  const auto files = TaggedSongs();
  const auto result = Bdtag({"set", "--title", "<title>", "--comment", "Группа", "--replace", "Сокращения",
                             "--replace", "Пусто", "--case", "2", files[0]});
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  const auto song = Shown(files[0]);
  // '<title>' reads 'Группа крови'. The table turns 'Группа' into 'Гр.', then case 2 upper-cases
  // it to 'ГР. КРОВИ'. The literal comment 'Группа' gets neither step.
  EXPECT_EQ(song["title"], "ГР. КРОВИ");
  EXPECT_EQ(song["comment"], "Группа");

  const std::string before = test::ReadWholeFile(files[0]);
  // One unknown table among known ones fails the whole run with exit 2, names that table, and
  // writes nothing.
  const auto unknown = Bdtag({"set", "--title", "x", "--replace", "Сокращения", "--replace", "Нет такой", files[0]});
  EXPECT_EQ(unknown.ExitCode, 2);
  EXPECT_NE(unknown.Err.find("Нет такой"), std::string::npos) << unknown.Err;
  EXPECT_EQ(test::ReadWholeFile(files[0]), before);
}

TEST_F(SetCommandTest, ACueTrackEvaluatesMasksForItsOwnTrack) {
  // Both tracks of this sheet play one WAV image, and the sheet's PERFORMER is the artist of both.
  dir.WriteFile("image.wav", test::Wav(1, 8000, std::string(32000, '\0')));
  const std::string sheet = dir.WriteFile("album.cue",
                                          "PERFORMER \"Кино\"\r\nFILE \"image.wav\" WAVE\r\n"
                                          "  TRACK 01 AUDIO\r\n    TITLE \"Группа крови\"\r\n    INDEX 01 00:00:00\r\n"
                                          "  TRACK 02 AUDIO\r\n    TITLE \"Война\"\r\n    INDEX 01 00:01:00\r\n");
  // --track-index 2 limits the edit to the second track, whose own title fills the mask.
  const std::vector<std::string> edit = {"set", "--track-index", "2", "--title", "<title> (<artist>)", sheet};
  const auto preview = DryRun(edit);
  ASSERT_EQ(preview.ExitCode, 0) << preview.Err;
  // The row names the image file, then track 2 and the expanded title; the leading newline ties it
  // to the start of a row.
  EXPECT_NE(preview.Out.find("\nimage.wav\t2\tВойна (Кино)\tКино\t"), std::string::npos) << preview.Out;
  ASSERT_EQ(Bdtag(edit).ExitCode, 0);
  const std::string written = test::ReadWholeFile(sheet);
  // The edit is written into the sheet itself: track 2's TITLE changes and track 1's stays.
  EXPECT_NE(written.find("TITLE \"Война (Кино)\""), std::string::npos) << written;
  EXPECT_NE(written.find("TITLE \"Группа крови\""), std::string::npos) << written;
}

}  // namespace
}  // namespace bd
