/*
 * Tests the cue sheet reader and writer by loading sheets from text written to a temporary folder
 * and checking the parsed disc and track fields. Many tests then save the sheet and reload it, and
 * compare every field with ExpectSameSheet. The tests cover how FILE lines are placed, line
 * endings, text encodings, REM commands, track start times and durations, failed loads and saves,
 * and a corpus of real sheets that is skipped when it is not present. Load and LoadText always
 * write to "sheet.cue", so a later SaveToFile() with no path rewrites that same file.
 */
#include "formats/CueSheet.h"

#include "base/SafeFile.h"
#include "base/Text.h"
#include "TestSupport.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace bd {
namespace {

using test::ReadWholeFile;
using test::TTempDir;
using Type = TCueSheetFiletype;

// The load result is only expected, not asserted, so a failed load reports the path and the test
// still goes on with whatever the sheet holds.
TCueSheet Load(const std::string& path) {
  TCueSheet sheet;
  EXPECT_TRUE(sheet.LoadFromFile(path)) << path;
  return sheet;
}

// The file is always named "sheet.cue". Tests that call SaveToFile() with no path depend on this,
// because they later read dir / "sheet.cue" back.
TCueSheet LoadText(const TTempDir& dir, const std::string& bytes) { return Load(dir.WriteFile("sheet.cue", bytes)); }

// Takes a pointer to a string member so one helper can collect any text field, such as Title,
// FileName or REM, from every track in order.
std::vector<std::string> TrackValues(const TCueSheet& sheet, std::string TCueTrack::*field) {
  std::vector<std::string> values;
  for (const TCueTrack& track : sheet.Tracks) values.push_back(track.*field);
  return values;
}

// Index[1] is the INDEX 01 start time of each track, in the order the tracks are stored.
std::vector<std::string> Index01(const TCueSheet& sheet) {
  std::vector<std::string> values;
  for (const TCueTrack& track : sheet.Tracks) values.push_back(track.Index[1]);
  return values;
}

// Counts matches that may overlap, because each search resumes one byte after the last hit. For
// example, "aaa" searched for "aa" finds position 0, then position 1, then npos, which gives 2.
size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Compares every header field and every per-track field, including the whole index list. A failed
// check inside this void helper returns only from the helper.
void ExpectSameSheet(const TCueSheet& a, const TCueSheet& b) {
  EXPECT_EQ(a.CueHeader.Catalog, b.CueHeader.Catalog);
  EXPECT_EQ(a.CueHeader.CDTextFile, b.CueHeader.CDTextFile);
  EXPECT_EQ(a.CueHeader.FileName, b.CueHeader.FileName);
  EXPECT_EQ(a.CueHeader.FileType, b.CueHeader.FileType);
  EXPECT_EQ(a.CueHeader.Title, b.CueHeader.Title);
  EXPECT_EQ(a.CueHeader.Performer, b.CueHeader.Performer);
  EXPECT_EQ(a.CueHeader.SongWriter, b.CueHeader.SongWriter);
  EXPECT_EQ(a.CueHeader.REM, b.CueHeader.REM);
  // This is an assertion so that the loop below never indexes past the end of the shorter track
  // list.
  ASSERT_EQ(a.Count(), b.Count());
  for (int i = 0; i < a.Count(); ++i) {
    // Numbers tracks from 1 in failure messages, to match the TRACK numbers in the sheet.
    SCOPED_TRACE("track " + std::to_string(i + 1));
    const TCueTrack& x = a.Tracks[static_cast<size_t>(i)];
    const TCueTrack& y = b.Tracks[static_cast<size_t>(i)];
    EXPECT_EQ(x.DataType, y.DataType);
    EXPECT_EQ(x.FileName, y.FileName);
    EXPECT_EQ(x.FileType, y.FileType);
    EXPECT_EQ(x.Flags, y.Flags);
    EXPECT_EQ(x.PREGAP, y.PREGAP);
    EXPECT_EQ(x.ISRC, y.ISRC);
    EXPECT_EQ(x.Title, y.Title);
    EXPECT_EQ(x.Performer, y.Performer);
    EXPECT_EQ(x.SongWriter, y.SongWriter);
    EXPECT_EQ(x.REM, y.REM);
    // Compares all index entries, not just 00 and 01, so a lost INDEX 02 or later entry is caught.
    EXPECT_EQ(x.Index.Entries(), y.Index.Entries());
    EXPECT_EQ(x.POSTGAP, y.POSTGAP);
  }
}

// Saves a copy of the sheet beside it and loads that copy.
TCueSheet SavedAndReloaded(TCueSheet sheet, const TTempDir& dir) {
  const std::string copy = dir / "saved.cue";
  EXPECT_TRUE(sheet.SaveToFile(copy));
  return Load(copy);
}

// The input has a FILE line before every TRACK, Cyrillic text and CR LF endings. That file becomes
// the disc's, each track's FileName stays empty, and the disc PERFORMER is copied into each track.
TEST(CueSheetLayout, OneFileBeforeAllTracksIsTheDiscsAndIsWrittenOnce) {
  TTempDir dir;
  const TCueSheet sheet = LoadText(dir,
                                   "PERFORMER \"Кино\"\r\nTITLE \"Группа крови\"\r\nFILE \"image.flac\" WAVE\r\n"
                                   "  TRACK 01 AUDIO\r\n    TITLE \"Группа крови\"\r\n    INDEX 01 00:00:00\r\n"
                                   "  TRACK 02 AUDIO\r\n    TITLE \"Закрой за мной дверь\"\r\n"
                                   "    INDEX 01 04:45:12\r\n");
  EXPECT_EQ(sheet.CueHeader.FileName, "image.flac");
  EXPECT_EQ(sheet.CueHeader.FileType, Type::ftWAVE);
  EXPECT_EQ(TrackValues(sheet, &TCueTrack::FileName), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(TrackValues(sheet, &TCueTrack::Performer), (std::vector<std::string>{"Кино", "Кино"}));
  EXPECT_EQ(TrackValues(sheet, &TCueTrack::DataType), (std::vector<std::string>{"AUDIO", "AUDIO"}));

  const TCueSheet saved = SavedAndReloaded(sheet, dir);
  ExpectSameSheet(sheet, saved);
  // A single image must produce exactly one FILE line after saving, not one per track.
  EXPECT_EQ(CountOf(ReadWholeFile(dir / "saved.cue"), "FILE "), 1u);
}

// Each track has its own FILE line, so the header has no file and each track keeps its own name
// and type.
TEST(CueSheetLayout, FilesOfTheirOwnStayWithTheirTracks) {
  TTempDir dir;
  const std::string text =
      "FILE \"01.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
      "FILE \"02.mp3\" MP3\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
      "FILE \"03.aiff\" AIFF\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n";
  const TCueSheet sheet = LoadText(dir, text);
  EXPECT_EQ(sheet.CueHeader.FileName, "");
  EXPECT_EQ(TrackValues(sheet, &TCueTrack::FileName), (std::vector<std::string>{"01.wav", "02.mp3", "03.aiff"}));
  EXPECT_EQ(sheet.Tracks[1].FileType, Type::ftMP3);
  EXPECT_EQ(sheet.Tracks[2].FileType, Type::ftAIFF);

  const TCueSheet saved = SavedAndReloaded(sheet, dir);
  ExpectSameSheet(sheet, saved);
  const std::string written = ReadWholeFile(dir / "saved.cue");
  // The input uses LF, but the saved text uses CR LF, and each FILE line comes directly before its
  // track.
  EXPECT_NE(written.find("FILE \"01.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n"), std::string::npos);
  EXPECT_NE(written.find("FILE \"02.mp3\" MP3\r\n  TRACK 02 AUDIO\r\n"), std::string::npos);
  EXPECT_NE(written.find("FILE \"03.aiff\" AIFF\r\n  TRACK 03 AUDIO\r\n"), std::string::npos);
}

// A FILE line between a track's INDEX 00 and INDEX 01 belongs to that track. The gap start stays
// in Index[0], and INDEX 01 counts from 0 in the new file.
TEST(CueSheetLayout, FileBetweenTheGapAndTheStartBelongsToThatTrack) {
  // EAC's layout with gaps appended to the previous track's file.
  TTempDir dir;
  const TCueSheet sheet = LoadText(dir,
                                   "FILE \"1.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                   "  TRACK 02 AUDIO\n    INDEX 00 04:22:70\n"
                                   "FILE \"2.wav\" WAVE\n    INDEX 01 00:00:00\n"
                                   "FILE \"3.wav\" WAVE\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n");
  EXPECT_EQ(TrackValues(sheet, &TCueTrack::FileName), (std::vector<std::string>{"1.wav", "2.wav", "3.wav"}));
  EXPECT_EQ(sheet.Tracks[1].Index[0], "04:22:70");
  EXPECT_EQ(sheet.Tracks[1].Index[1], "00:00:00");
}

// Tracks 02 and 04 have no FILE line of their own, so they take the file named before them.
TEST(CueSheetLayout, SeveralTracksInEachOfSeveralFilesSurviveRepeatedSaves) {
  // Two discs, one image each: tracks without a FILE line go on in the file before.
  TTempDir dir;
  TCueSheet sheet = LoadText(dir,
                             "FILE \"cd1.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                             "  TRACK 02 AUDIO\n    INDEX 01 03:00:00\n"
                             "FILE \"cd2.wav\" WAVE\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n"
                             "  TRACK 04 AUDIO\n    INDEX 01 02:30:00\n");
  const std::vector<std::string> files{"cd1.wav", "cd1.wav", "cd2.wav", "cd2.wav"};
  EXPECT_EQ(TrackValues(sheet, &TCueTrack::FileName), files);
  // Saving twice in a row shows that a save leaves the in-memory file names and start times
  // unchanged, with no drift between saves.
  for (int save = 0; save < 2; ++save) {
    ASSERT_TRUE(sheet.SaveToFile());
    EXPECT_EQ(TrackValues(sheet, &TCueTrack::FileName), files);
    EXPECT_EQ(Index01(sheet), (std::vector<std::string>{"00:00:00", "03:00:00", "00:00:00", "02:30:00"}));
  }
  // The two images are written with two FILE lines, not one per track, even after two saves.
  EXPECT_EQ(CountOf(ReadWholeFile(dir / "sheet.cue"), "FILE "), 2u);
}

// Line breaks inside values are replaced on save, so injected text cannot become new FILE or TRACK
// lines. CR and LF each become one space, which is why "One\r\n" becomes "One  " with two spaces,
// and inner quotes are dropped.
TEST(CueSheetLayout, LineBreaksInValuesNeverSplitTheSheet) {
  TTempDir dir;
  TCueSheet sheet = LoadText(dir, "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  sheet.Tracks[0].Title = "One\r\nFILE \"b.wav\" WAVE";
  sheet.Tracks[0].Performer = "Two\nTRACK 02 AUDIO";
  ASSERT_TRUE(sheet.SaveToFile());
  // After the save the sheet still has one track and keeps its original file, which shows that the
  // injected lines were not parsed as commands.
  ASSERT_EQ(sheet.Count(), 1);
  EXPECT_EQ(sheet.Tracks[0].Title, "One  FILE b.wav WAVE");
  EXPECT_EQ(sheet.Tracks[0].Performer, "Two TRACK 02 AUDIO");
  EXPECT_EQ(sheet.CueHeader.FileName, "a.wav");
}

// The same sheet text is joined with four different line-end styles, and every style must give the
// same header, titles and start times.
TEST(CueSheetParse, AnyLineEndsGiveTheSameSheet) {
  const std::string lines[] = {"TITLE \"Album\"", "FILE \"a.wav\" WAVE", "  TRACK 01 AUDIO", "    TITLE \"One\"",
                               "    INDEX 01 00:00:00", "  TRACK 02 AUDIO", "    TITLE \"Two\"",
                               "    INDEX 01 01:00:00"};
  // The "LF CR" style would put an empty line between every pair of lines if it were split on each
  // byte. The parse must still come out the same.
  const std::pair<const char*, std::string> lineEnds[] = {
      {"CR LF", "\r\n"}, {"LF", "\n"}, {"CR", "\r"}, {"LF CR", "\n\r"}};
  for (const auto& [name, lineEnd] : lineEnds) {
    SCOPED_TRACE(name);
    std::string bytes;
    for (const std::string& line : lines) bytes += line + lineEnd;
    TTempDir dir;
    const TCueSheet sheet = LoadText(dir, bytes);
    EXPECT_EQ(sheet.CueHeader.Title, "Album");
    EXPECT_EQ(sheet.CueHeader.FileName, "a.wav");
    EXPECT_EQ(TrackValues(sheet, &TCueTrack::Title), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(Index01(sheet), (std::vector<std::string>{"00:00:00", "01:00:00"}));
  }
}

// Keywords count only as the first word of a line. Words like FILE, TRACK, REM and Index inside
// titles, file names and comments stay text, and unquoted PERFORMER values are kept as they are.
TEST(CueSheetParse, KeywordsInsideValuesAreText) {
  TTempDir dir;
  const TCueSheet sheet = LoadText(dir,
                                   "REM COMMENT Remastered Track Index edition\n"
                                   "REM GENRE Soundtrack\n"
                                   "TITLE \"FILE TRACK 01 AUDIO\"\n"
                                   "FILE \"Title Track.wav\" WAVE\n"
                                   "  TRACK 01 AUDIO\n"
                                   "    TITLE \"Back on TRACK 02 and REM\"\n"
                                   "    PERFORMER Profile\n"
                                   "    INDEX 01 00:00:00\n");
  // The REM lines are gathered into the header without their "REM " prefix and joined with CR LF.
  EXPECT_EQ(sheet.CueHeader.REM, "COMMENT Remastered Track Index edition\r\nGENRE Soundtrack");
  EXPECT_EQ(sheet.CueHeader.Title, "FILE TRACK 01 AUDIO");
  EXPECT_EQ(sheet.CueHeader.FileName, "Title Track.wav");
  ASSERT_EQ(sheet.Count(), 1);
  EXPECT_EQ(sheet.Tracks[0].Title, "Back on TRACK 02 and REM");
  EXPECT_EQ(sheet.Tracks[0].Performer, "Profile");
}

// "TRACK 00" and a TRACK line with no number do not start tracks. Only the tracks numbered 01 and
// 02 remain, each with its own INDEX 01.
TEST(CueSheetParse, TrackWithoutANumberFromOneIsNoTrack) {
  TTempDir dir;
  const TCueSheet sheet = LoadText(dir,
                                   "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                   "  TRACK 00 AUDIO\n  TRACK AUDIO\n"
                                   "  TRACK 02 AUDIO\n    INDEX 01 01:00:00\n");
  EXPECT_EQ(sheet.Count(), 2);
  EXPECT_EQ(Index01(sheet), (std::vector<std::string>{"00:00:00", "01:00:00"}));
}

// Lower and mixed case keywords, unquoted values, trailing spaces, text after a closing quote, a
// keyword written directly against its quote, and one-digit track and index numbers must all give
// clean field values.
TEST(CueSheetParse, FieldsAreCleanedUp) {
  TTempDir dir;
  const TCueSheet sheet = LoadText(dir,
                                   "catalog 0602517931596  \n"
                                   "CdTextFile \"cdtext.cdt\"\n"
                                   "SONGWRITER \"Writer\"\n"
                                   "file image.bin binary\n"
                                   "  track 1 MODE1/2352\n"
                                   "    flags DCP 4CH\n"
                                   "    pregap 00:02:00\n"
                                   "    isrc USUM70846386\n"
                                   "    songwriter \"Writer\" trailing\n"
                                   "    title\"Glued\"\n"
                                   "    index 00 00:00:00\n"
                                   "    index 1 00:02:00\n"
                                   "    postgap 00:01:00\n");
  EXPECT_EQ(sheet.CueHeader.Catalog, "0602517931596");
  EXPECT_EQ(sheet.CueHeader.CDTextFile, "cdtext.cdt");
  EXPECT_EQ(sheet.CueHeader.SongWriter, "Writer");
  EXPECT_EQ(sheet.CueHeader.FileName, "image.bin");
  EXPECT_EQ(sheet.CueHeader.FileType, Type::ftBINARY);
  ASSERT_EQ(sheet.Count(), 1);
  const TCueTrack& track = sheet.Tracks[0];
  EXPECT_EQ(track.DataType, "MODE1/2352");
  EXPECT_EQ(track.Flags, "DCP 4CH");
  EXPECT_EQ(track.PREGAP, "00:02:00");
  EXPECT_EQ(track.ISRC, "USUM70846386");
  EXPECT_EQ(track.SongWriter, "Writer");
  EXPECT_EQ(track.Title, "Glued");
  EXPECT_EQ(track.Index[0], "00:00:00");
  EXPECT_EQ(track.Index[1], "00:02:00");
  EXPECT_EQ(track.POSTGAP, "00:01:00");
  // Every cleaned field must also survive a save and a reload unchanged.
  ExpectSameSheet(sheet, SavedAndReloaded(sheet, dir));
}

// Each track has its own PERFORMER, but the disc's "Various Artists" must still be written and
// read back, not replaced by a track's value.
TEST(CueSheetParse, ACompilationKeepsTheDiscsPerformer) {
  TTempDir dir;
  const TCueSheet sheet = LoadText(dir,
                                   "PERFORMER \"Various Artists\"\nFILE \"a.wav\" WAVE\n"
                                   "  TRACK 01 AUDIO\n    PERFORMER \"One\"\n    INDEX 01 00:00:00\n"
                                   "  TRACK 02 AUDIO\n    PERFORMER \"Two\"\n    INDEX 01 01:00:00\n");
  ExpectSameSheet(sheet, SavedAndReloaded(sheet, dir));
  EXPECT_EQ(Load(dir / "saved.cue").CueHeader.Performer, "Various Artists");
}

// Mark holds the byte-order mark bytes written before the text, or nothing. Utf16BigEndian chooses
// the byte order for the two UTF-16 cases.
struct TEncodingCase {
  const char* Name;
  TCueEncoding Encoding;
  std::string Mark;
  bool Utf16BigEndian;
};

// Builds the bytes a file in the given encoding would hold. The code page case is converted with
// the current code page and has no mark. The UTF-16 cases get their mark followed by the converted
// text. The UTF-8 cases get their mark, which may be empty, followed by the text unchanged.
std::string Encoded(const TEncodingCase& c, const std::string& utf8) {
  switch (c.Encoding) {
    case TCueEncoding::CodePage:
      return text::ToCodePage(utf8);
    case TCueEncoding::Utf16LE:
    case TCueEncoding::Utf16BE:
      return c.Mark + text::ToUtf16Bytes(utf8, c.Utf16BigEndian);
    default:
      return c.Mark + utf8;
  }
}

TEST(CueSheetEncoding, SheetsAreReadAndWrittenInTheirOwnEncoding) {
  // The code page must be set before the cases run, because both the CodePage case and Encoded
  // convert through it.
  ASSERT_TRUE(text::SetCodePage("windows-1251"));
  const TEncodingCase cases[] = {
      {"windows-1251", TCueEncoding::CodePage, "", false},
      {"UTF-8", TCueEncoding::Utf8, "", false},
      {"UTF-8 with mark", TCueEncoding::Utf8Bom, "\xEF\xBB\xBF", false},
      {"UTF-16LE", TCueEncoding::Utf16LE, "\xFF\xFE", false},
      {"UTF-16BE", TCueEncoding::Utf16BE, "\xFE\xFF", true},
  };
  const std::string sheetText = "PERFORMER \"Кино\"\r\nFILE \"Кино.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n"
                                "    TITLE \"Пачка сигарет\"\r\n    INDEX 01 00:00:00\r\n";
  for (const TEncodingCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    // Each case gets a fresh folder, so an earlier case's saved file is never read.
    TCueSheet sheet = LoadText(dir, Encoded(c, sheetText));
    EXPECT_EQ(sheet.Encoding(), c.Encoding);
    EXPECT_EQ(sheet.CueHeader.Performer, "Кино");
    EXPECT_EQ(sheet.CueHeader.FileName, "Кино.wav");
    ASSERT_EQ(sheet.Count(), 1);
    EXPECT_EQ(sheet.Tracks[0].Title, "Пачка сигарет");

    sheet.Tracks[0].Title = "Звезда по имени Солнце";
    ASSERT_TRUE(sheet.SaveToFile());
    // The saved text repeats the disc PERFORMER on the track even though the input had it only on
    // the disc, and it uses CR LF endings.
    const std::string expected = "PERFORMER \"Кино\"\r\nFILE \"Кино.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n"
                                 "    TITLE \"Звезда по имени Солнце\"\r\n    PERFORMER \"Кино\"\r\n"
                                 "    INDEX 01 00:00:00\r\n";
    // The whole file must be written back in the encoding it was read in, including the same mark.
    EXPECT_EQ(ReadWholeFile(dir / "sheet.cue"), Encoded(c, expected));
    EXPECT_EQ(sheet.Tracks[0].Title, "Звезда по имени Солнце");  // loaded again
  }
}

// The new title has characters that windows-1251 cannot hold, so saving switches the sheet to
// UTF-8 with a mark. Encoding() reports the change and the title survives it.
TEST(CueSheetEncoding, TextTheCodePageLacksIsWrittenAsUtf8WithMark) {
  ASSERT_TRUE(text::SetCodePage("windows-1251"));
  TTempDir dir;
  TCueSheet sheet = LoadText(dir, "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  sheet.Tracks[0].Title = "東京 and Москва";
  ASSERT_TRUE(sheet.SaveToFile());
  EXPECT_EQ(ReadWholeFile(dir / "sheet.cue").substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(sheet.Encoding(), TCueEncoding::Utf8Bom);
  EXPECT_EQ(sheet.Tracks[0].Title, "東京 and Москва");
}

// Commands are matched case-insensitively against the first word of a line. "album" and "GAIN"
// find nothing, because the first word on that line is the whole REPLAYGAIN_ALBUM_GAIN token. The
// "DATE" inside the quoted LYRICS value does not count as a command.
TEST(CueSheetRem, ValuesAreFoundByTheFirstWordOfTheirLine) {
  const std::string rem =
      "GENRE Rock\r\nDATE 2005\r\nREPLAYGAIN_ALBUM_GAIN -7.89 dB\r\nCOMMENT \"Updated \\\"mix\\\"\"\r\n"
      "LYRICS \"first line\r\nDATE in a song\r\nlast line\"";
  struct TCase {
    const char* Command;
    bool Found;
    const char* Value;
  } cases[] = {
      {"Genre", true, "Rock"},
      {"DATE", true, "2005"},
      {"album", false, ""},
      {"COMMENT", true, "Updated mix"},
      {"Lyrics", true, "first line\r\nDATE in a song\r\nlast line"},
      {"GAIN", false, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Command);
    // The output value starts out as "untouched" so the test can see that a failed lookup leaves
    // it as it was.
    std::string value = "untouched";
    EXPECT_EQ(TCueSheet::GetREMValue(rem, c.Command, value), c.Found);
    EXPECT_EQ(value, c.Found ? c.Value : "untouched");
  }
}

// Deleting removes every line whose first word matches, in any case, along with the continuation
// lines of a quoted value. It leaves alone "GENRE b" inside the LYRICS quote, and it returns false
// when nothing was removed.
TEST(CueSheetRem, DeletingRemovesEveryLineOfTheCommandAndNothingElse) {
  std::string rem = "GENRE Rock\r\nLYRICS \"a\r\nGENRE b\"\r\nDATE 2005\r\ngenre Pop";
  EXPECT_TRUE(TCueSheet::DelREMComand(rem, "Genre"));
  EXPECT_EQ(rem, "LYRICS \"a\r\nGENRE b\"\r\nDATE 2005");
  EXPECT_FALSE(TCueSheet::DelREMComand(rem, "GENRE"));
  EXPECT_TRUE(TCueSheet::DelREMComand(rem, "LYRICS"));
  EXPECT_EQ(rem, "DATE 2005");
}

// On a track's REM text, a value equal to the disc's removes the command. A different value is
// appended at the end, quoted and with its inner quotes dropped. An empty value for a command that
// is absent changes nothing.
TEST(CueSheetRem, ATrackStoresOnlyWhatDiffersFromTheDisc) {
  TCueSheet sheet;
  sheet.CueHeader.REM = "GENRE Rock\r\nDATE 2005";
  std::string rem = "GENRE \"Jazz\"\r\nCOMMENT x";
  sheet.SetREMValue(rem, "genre", "Rock");
  EXPECT_EQ(rem, "COMMENT x");
  sheet.SetREMValue(rem, "genre", "Blues \"live\"");
  EXPECT_EQ(rem, "COMMENT x\r\nGENRE \"Blues live\"");
  sheet.SetREMValue(rem, "Composer", "");
  EXPECT_EQ(rem, "COMMENT x\r\nGENRE \"Blues live\"");
  // On the disc's own text the old value no longer counts.
  sheet.SetREMValue(sheet.CueHeader.REM, "GENRE", "");
  EXPECT_EQ(sheet.CueHeader.REM, "DATE 2005");
  sheet.SetREMValue(sheet.CueHeader.REM, "DATE", "2006");
  EXPECT_EQ(sheet.CueHeader.REM, "DATE \"2006\"");
}

// A command is moved to the disc only when every track has it with the same value. Command case
// and quotes do not matter for this comparison. Whenever that fails, the output value is left
// unchanged.
TEST(CueSheetRem, AValueCommonToAllTracksMovesToTheDisc) {
  TCueSheet sheet;
  sheet.Tracks.resize(3);
  sheet.CueHeader.REM = "GENRE Rock";
  sheet.Tracks[0].REM = "GENRE Pop";
  sheet.Tracks[1].REM = "GENRE \"Pop\"\r\nDATE 1999";
  std::string value = "untouched";
  EXPECT_FALSE(sheet.REMTrackCommonValue("GENRE", value, true));  // the third has none
  EXPECT_EQ(value, "untouched");

  sheet.Tracks[2].REM = "genre Pop";
  // With the final argument set to true, success removes the command from every track, keeps each
  // track's other lines, and writes the quoted value into the header.
  EXPECT_TRUE(sheet.REMTrackCommonValue("GENRE", value, true));
  EXPECT_EQ(value, "Pop");
  EXPECT_EQ(TrackValues(sheet, &TCueTrack::REM), (std::vector<std::string>{"", "DATE 1999", ""}));
  EXPECT_EQ(sheet.CueHeader.REM, "GENRE \"Pop\"");

  for (TCueTrack& track : sheet.Tracks) track.REM = "GENRE \"\"";
  // With every track holding an empty GENRE, the common value is empty, and the header's GENRE is
  // removed instead of being set to "".
  EXPECT_TRUE(sheet.REMTrackCommonValue("GENRE", value, false));
  EXPECT_EQ(value, "");
  EXPECT_EQ(sheet.CueHeader.REM, "");  // an empty common value clears the disc's
}

// A value spanning several lines, with an empty line and keywords inside it, must come back whole
// after saving. It must not add tracks or change the disc's REM.
TEST(CueSheetRem, ValuesOfSeveralLinesSurviveSaving) {
  TTempDir dir;
  TCueSheet sheet = LoadText(dir, "REM GENRE Rock\nFILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  sheet.SetREMValue(sheet.Tracks[0].REM, "LYRICS", "First line\r\n\r\nTITLE and FILE\r\nlast");
  ASSERT_TRUE(sheet.SaveToFile());
  std::string lyrics;
  EXPECT_TRUE(TCueSheet::GetREMValue(sheet.Tracks[0].REM, "LYRICS", lyrics));
  EXPECT_EQ(lyrics, "First line\r\n\r\nTITLE and FILE\r\nlast");
  EXPECT_EQ(sheet.Count(), 1);
  EXPECT_EQ(sheet.CueHeader.REM, "GENRE Rock");
}

// GetStart reads INDEX 01 as mm:ss:ff and keeps whole seconds, dropping frames. For example,
// 03:15:60 gives 195 and 05:00:00 gives 300, so track 0 lasts 300 - 195 = 105 seconds.
TEST(CueSheetDuration, WholeSecondsBetweenStartsOfConsecutiveTracks) {
  TCueSheet sheet;
  for (const char* start :
       {"03:15:60", "05:00:00", "04:00:00", "105:30:74", "1x:zz:00", "-5:10:00", "99999999:00:00"}) {
    TCueTrack track;
    track.Index.Entry(1) = start;
    sheet.Add(track);
  }
  // Only the first track's Index[0] is checked. Add set it to 00:00:00 even though the test only
  // gave INDEX 01.
  EXPECT_EQ(sheet.Tracks[0].Index[0], "00:00:00");  // Add fills the gap's start
  EXPECT_EQ(sheet.GetDuration(0), 105);
  // Track 2 starts at 240, before track 1 at 300. A negative difference is reported as 0, not as a
  // negative duration.
  EXPECT_EQ(sheet.GetDuration(1), 0);  // the next starts earlier
  EXPECT_EQ(sheet.GetDuration(2), 105 * 60 + 30 - 240);
  // For 105:30:74, the 74 frames are dropped, which gives 6300 + 30 = 6330 seconds.
  EXPECT_EQ(sheet.GetStart(3), 105 * 60 + 30);
  // Malformed parts count as 0.
  EXPECT_EQ(sheet.GetStart(4), 0);
  // In "-5:10:00" only the minutes part is malformed, so it counts as 0 while the 10 seconds still
  // count.
  EXPECT_EQ(sheet.GetStart(5), 10);
  EXPECT_EQ(sheet.GetStart(6), 0);
  // The last track has no next start to measure against, and indexes outside the track list (7 and
  // -1) also give 0.
  EXPECT_EQ(sheet.GetDuration(6), 0);  // the last track
  EXPECT_EQ(sheet.GetDuration(7), 0);
  EXPECT_EQ(sheet.GetDuration(-1), 0);
}

// A missing file, a file one byte over 1 MiB, and a folder path all fail to load. Each failure
// leaves the sheet's fields and its file name as they were from the earlier load.
TEST(CueSheetFailures, NothingChangesWhatCannotBeReadOrWritten) {
  TTempDir dir;
  TCueSheet sheet = LoadText(dir, "TITLE \"Kept\"\nFILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n");
  EXPECT_FALSE(sheet.LoadFromFile(dir / "missing.cue"));
  EXPECT_FALSE(sheet.LoadFromFile(dir.WriteFile("huge.cue", std::string((1 << 20) + 1, ' '))));
  EXPECT_FALSE(sheet.LoadFromFile(dir.Path().string()));
  EXPECT_EQ(sheet.CueHeader.Title, "Kept");
  EXPECT_EQ(sheet.FileName(), dir / "sheet.cue");

  TCueSheet empty;
  int error = 0;
  // A default-constructed sheet fails to save, reports a nonzero error code, and leaves no file
  // behind.
  EXPECT_FALSE(empty.SaveToFile(dir / "empty.cue", &error));
  EXPECT_NE(error, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "empty.cue"));

  error = 0;
  EXPECT_FALSE(sheet.SaveToFile(dir / "no-such-folder/x.cue", &error));
  // Saving into a folder that does not exist reports the system's ENOENT code through the error
  // output.
  EXPECT_EQ(error, ENOENT);
}

// Saving over an existing sheet keeps its 0640 permission bits, and afterwards no replacement file
// remains at the path ReplacementPathOf gives.
TEST(CueSheetFailures, SavingKeepsThePermissionBits) {
  TTempDir dir;
  TCueSheet sheet = LoadText(dir, "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n");
  ASSERT_EQ(::chmod((dir / "sheet.cue").c_str(), 0640), 0);
  ASSERT_TRUE(sheet.SaveToFile());
  struct stat st {};
  ASSERT_EQ(::stat((dir / "sheet.cue").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_FALSE(std::filesystem::exists(ReplacementPathOf(dir / "sheet.cue")));
}

// Corpus paths are relative to test::CorpusDir(). The tests that use them skip themselves through
// BD_REQUIRE_CORPUS_OR_SKIP when the corpus is absent.
std::string CorpusSheet(const std::string& name) { return (test::CorpusDir() / name).string(); }

TEST(CueSheetCorpus, EverySheetLoadsAndASaveKeepsEveryField) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  const std::pair<const char*, int> sheets[] = {
      {"libcue/99_tracks.cue", 99},
      {"libcue/clusterfuzz-testcase-minimized-fuzz-6416083458064384.cue", 100},
      {"libcue/issue10.cue", 8},
      {"libcue/leak.cue", 0},
      {"whipper/bloc.cue", 13},
      {"whipper/breeders.cue", 13},
      {"whipper/cure.cue", 13},
      {"whipper/kanye.cue", 13},
      {"whipper/kings-separate.cue", 11},
      {"whipper/kings-single.cue", 11},
      {"whipper/strokes-someday.eac.cue", 1},
      {"whipper/surferrosa.eac.corrected.cue", 21},
      {"whipper/surferrosa.eac.currentgap.cue", 21},
      {"whipper/surferrosa.eac.leftout.cue", 21},
      {"whipper/surferrosa.eac.noncompliant.cue", 21},
      {"whipper/surferrosa.eac.single.cue", 21},
      {"whipper/track-separate.cue", 4},
      {"whipper/track-single.cue", 4},
  };
  for (const auto& [name, tracks] : sheets) {
    SCOPED_TRACE(name);
    const TCueSheet sheet = Load(CorpusSheet(name));
    EXPECT_EQ(sheet.Count(), tracks);
    // A sheet with no tracks is only checked for its count; the save and reload checks are skipped
    // for it.
    if (tracks == 0) continue;
    TTempDir dir;
    const TCueSheet saved = SavedAndReloaded(sheet, dir);
    ExpectSameSheet(sheet, saved);
    // The layout is fixed: a second save writes the same bytes.
    const std::string first = ReadWholeFile(dir / "saved.cue");
    // The copy was loaded from saved.cue, so SaveToFile() with no path writes back to that same
    // file. The bytes must then match the first save exactly.
    TCueSheet again = saved;
    ASSERT_TRUE(again.SaveToFile());
    EXPECT_EQ(ReadWholeFile(dir / "saved.cue"), first);
  }
}

TEST(CueSheetCorpus, EacSheetsGiveTheirFields) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  const TCueSheet corrected = Load(CorpusSheet("whipper/surferrosa.eac.corrected.cue"));
  const std::pair<const char*, const char*> rem[] = {
      {"GENRE", "Alternative"}, {"DATE", "1987"}, {"DISCID", "350CAA15"}, {"COMMENT", "ExactAudioCopy v0.99pb4"}};
  for (const auto& [command, expected] : rem) {
    std::string value;
    // The REM values are read from the disc's REM text, with the command names in upper case as
    // the sheet has them.
    EXPECT_TRUE(TCueSheet::GetREMValue(corrected.CueHeader.REM, command, value)) << command;
    EXPECT_EQ(value, expected);
  }
  EXPECT_EQ(corrected.CueHeader.Catalog, "0000000000000");
  EXPECT_EQ(corrected.CueHeader.Title, "Surfer Rosa & Come on Pilgrim");
  EXPECT_EQ(corrected.Tracks[0].Title, "Bone Machine");
  EXPECT_EQ(corrected.Tracks[0].Performer, "Pixies");

  const TCueSheet strokes = Load(CorpusSheet("whipper/strokes-someday.eac.cue"));
  EXPECT_EQ(strokes.Tracks[0].Flags, "DCP");
  EXPECT_EQ(strokes.Tracks[0].PREGAP, "00:00:01");

  // Backslash paths of per-track files, and a file that starts inside track 3.
  const TCueSheet kanye = Load(CorpusSheet("whipper/kanye.cue"));
  // Backslashes in per-track file paths are kept exactly as written, not turned into the system's
  // separator.
  EXPECT_EQ(kanye.Tracks[2].FileName, "Kanye West - 808s & Heartbreak\\Kanye West - Heartless.wav");
  EXPECT_EQ(kanye.Tracks[2].Index[0], "04:22:70");
  EXPECT_EQ(kanye.Tracks[2].ISRC, "USUM70840511");

  const TCueSheet single = Load(CorpusSheet("whipper/surferrosa.eac.single.cue"));
  // The single-image sheet must put its file on the disc and give the first track a positive
  // duration.
  EXPECT_FALSE(single.CueHeader.FileName.empty());
  EXPECT_GT(single.GetDuration(0), 0);
}

TEST(CueSheetCorpus, CutAndDamagedSheetsAreParsedWithoutHarm) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  const std::string whole = ReadWholeFile(CorpusSheet("libcue/99_tracks.cue"));
  TTempDir dir;
  // The sheet is cut every 97 bytes, starting from an empty file. Every load must still succeed
  // and must never give more tracks than the whole sheet has.
  for (size_t size = 0; size < whole.size(); size += 97) {
    std::string damaged = whole.substr(0, size);
    // The length is given explicitly because the four bytes include a NUL, which would otherwise
    // end the string at its first byte.
    if (size % 2 == 1) damaged += std::string("\0\"\xFF\xFE", 4);
    TCueSheet sheet;
    ASSERT_TRUE(sheet.LoadFromFile(dir.WriteFile("cut.cue", damaged)));
    EXPECT_LE(sheet.Count(), 99);
  }
}

}  // namespace
}  // namespace bd
