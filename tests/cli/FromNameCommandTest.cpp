/*
 * Runs bdtag fromname as a child process and checks the tags it takes from file names, from each
 * song's existing tags or from lines of a text file. Dry runs print a tab-separated table, which
 * PrintedRows turns into a map keyed by the first column. Real runs are read back both through
 * bdtag show and through ReadSong. The last tests cover files that fail to read or save, usage
 * errors and a missing text file, each checking which files stay untouched.
 */
#include "CliTestSupport.h"
#include "base/Text.h"
#include "model/SongListView.h"

#include <map>

#include <gtest/gtest.h>

namespace bd {
namespace {

using TRows = std::map<std::string, std::vector<std::string>>;  // caption -> six values

class FromNameCommandTest : public test::TBdtagTest {
 protected:
  // The music folder below the fixture's temporary folder, passed as one path argument.
  std::string Music() const { return dir / "music"; }
};

// The rows a dry run printed, after checking its column titles.
TRows PrintedRows(const std::string& out, const std::string& firstColumn = "Имя") {
  // The first line must be the header. Every later line must have seven tab-separated cells: the
  // key, then track, title, artist, album, year and genre.
  std::vector<std::string> lines = text::SplitLines(out);
  EXPECT_FALSE(lines.empty());
  // With no output there are no rows, so the comparison fails on content instead of reading an
  // absent header.
  if (lines.empty()) return {};
  EXPECT_EQ(lines.front(), firstColumn + "\tНомер\tНазвание\tИсполнитель\tАльбом\tГод\tЖанр");
  TRows rows;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> cells = text::Split(lines[i], '\t');
    EXPECT_EQ(cells.size(), 7u) << lines[i];
    // A row with a wrong cell count is reported and left out. A repeated first cell overwrites the
    // earlier row.
    if (cells.size() == 7) rows[cells[0]] = {cells.begin() + 1, cells.end()};
  }
  return rows;
}

TEST_F(FromNameCommandTest, ADryRunShowsWhatTheRunWritesAndReadsBack) {
  TSong tagged;
  tagged.Artist = "Аквариум";
  tagged.Title = "Старое";
  Mp3("music/01-Intro.mp3");
  Mp3("music/02-Песня о любви.mp3", tagged);
  Mp3("music/3-Finale-Reprise.mp3");
  dir.WriteFile("music/notes.txt", "not a song");
  // The tagged file's bytes, kept to show that the dry run writes nothing.
  const std::string before = test::ReadWholeFile(dir / "music/02-Песня о любви.mp3");

  // A file given beside its folder is listed once.
  const auto dry =
      Bdtag({"fromname", "--mask", "<track 2d>-<title>", "--dry-run", Music(), dir / "music/01-Intro.mp3"});
  ASSERT_EQ(dry.ExitCode, 0) << dry.Err;
  // The header plus three songs. notes.txt is not a song, and 01-Intro.mp3, given both directly
  // and through its folder, appears once.
  EXPECT_EQ(text::SplitLines(dry.Out).size(), 4u) << dry.Out;
  const TRows rows = PrintedRows(dry.Out);
  // <track 2d> takes the digits as written ("3", not "03"), and <title> takes everything after the
  // first hyphen, later hyphens included. The second file keeps its existing artist.
  const TRows expected = {
      {"01-Intro.mp3", {"01", "Intro", "", "", "", ""}},
      {"02-Песня о любви.mp3", {"02", "Песня о любви", "Аквариум", "", "", ""}},
      {"3-Finale-Reprise.mp3", {"3", "Finale-Reprise", "", "", "", ""}},
  };
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(test::ReadWholeFile(dir / "music/02-Песня о любви.mp3"), before) << "a dry run changes nothing";

  // A successful real run prints nothing.
  const auto run = Bdtag({"fromname", "--mask", "<track 2d>-<title>", Music()});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, "");
  for (const auto& [name, values] : rows) {
    EXPECT_EQ(ShownRowValues(dir / ("music/" + name)), values) << name;
    TSong read;
    ASSERT_TRUE(ReadSong(dir / ("music/" + name), read));
    // FileSongSubItems of the song read straight from the file yields the same six values the dry
    // run printed.
    EXPECT_EQ(FileSongSubItems(read), values) << name;
  }
}

TEST_F(FromNameCommandTest, EverySourceWithTablesAndCase) {
  TSong tags;
  tags.Artist = "Queen";
  tags.Title = "Bohemian Rhapsody";
  tags.Album = "A Night at the Opera";
  Mp3("music/a.mp3", tags);
  Mp3("music/b.mp3");
  const std::string lines = dir.WriteFile("lines.txt", "1975 - Opera.flac\n");
  // The replacement table Opera lives in the fixture's config folder. The expected ОПЕРА shows
  // both the table and --case 2 applied to the album.
  config.WriteFile("Brevant Durova/ReplaceText.ini", "[Opera]\r\nOpera=Опера\r\n");
  struct TCase {
    std::vector<std::string> Args;
    std::string FirstColumn;
    TRows Rows;
  };
  // In the first case --tags-mask builds each song's text from its tags, for example "Bohemian
  // Rhapsody - Queen". --mask then splits that text back, so title and artist swap places. In the
  // second case b.mp3 has no line of its own, and its row shows B in the year column.
  const TCase cases[] = {
      {{"--source", "tags", "--tags-mask", "<title> - <artist>", "--mask", "<artist> - <title>"},
       "Строка из тега",
       {{"Bohemian Rhapsody - Queen", {"", "Queen", "Bohemian Rhapsody", "A Night at the Opera", "", ""}},
        // An untagged song's text is the mask's separator alone: nothing to take.
        {" - ", {"", "", "", "", "", ""}}}},
      {{"--source", "import", "--file", lines, "--mask", "<year> - <album>", "--replace", "Opera", "--case", "2"},
       "Текстовый файл lines.txt",
       {{"1975 - Opera.flac", {"", "Bohemian Rhapsody", "Queen", "ОПЕРА", "1975", ""}},
        {"b.mp3", {"", "", "", "", "B", ""}}}},
  };
  for (const TCase& run : cases) {
    std::vector<std::string> args = {"fromname", "--dry-run"};
    args.insert(args.end(), run.Args.begin(), run.Args.end());
    args.push_back(Music());
    const auto result = Bdtag(args);
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    // The first column's title names the source, so it is checked per case.
    EXPECT_EQ(PrintedRows(result.Out, run.FirstColumn), run.Rows) << testing::PrintToString(run.Args);
  }
}

TEST_F(FromNameCommandTest, FailedFilesAreNamedWithTheReasonAndTheOthersWritten) {
  const std::string notes = dir.WriteFile("music/notes.txt", "x");
  const std::string missing = dir / "music/missing.mp3";
  const std::string big = Mp3("music/01 - Big.mp3", {}, 200);
  const std::string small = Mp3("music/02 - Small.mp3");
  test::TFileSizeLimit limit(40000);  // bdtag inherits it: the big file's rewrite fails
  const auto result = Bdtag({"fromname", "--mask", "<track> - <title>", notes, missing, big, small});
  EXPECT_EQ(result.ExitCode, 1);
  // Read failures are grouped under one heading, one path and reason per line, in argument order.
  // The system reason is in English because the fixture sets LC_ALL=C.
  EXPECT_NE(result.Err.find("Не удалось прочитать\n" + notes + " (не аудиофайл поддерживаемого формата)\n" + missing +
                            " (No such file or directory)"),
            std::string::npos)
      << result.Err;
  // The save failure names the file without its folder.
  EXPECT_NE(result.Err.find("Не удалось сохранить \n01 - Big.mp3 (File too large)"), std::string::npos) << result.Err;
  TSong read;
  ASSERT_TRUE(ReadSong(small, read));
  EXPECT_EQ(read.Title, "Small");
  ASSERT_TRUE(ReadSong(big, read));
  // The big file keeps its empty title, while the small one given after it is still written.
  EXPECT_EQ(read.Title, "");
}

TEST_F(FromNameCommandTest, UsageErrorsWriteNothing) {
  const std::string song = Mp3("music/01 - One.mp3");
  const std::string before = test::ReadWholeFile(song);
  // Each is refused with exit code 2: no --mask, no path, a --mask without value, a misspelt
  // option, an unknown source, --source tags without --tags-mask, --tags-mask without that source,
  // import without --file, --file without import, a case of 5 or 2x, an unknown table, a mask that
  // is not UTF-8 and an empty argument.
  const std::vector<std::vector<std::string>> cases = {
      {"fromname", song},
      {"fromname", "--mask", "<title>"},
      {"fromname", song, "--mask"},
      {"fromname", "--mask", "<title>", "--masc", "x", song},
      {"fromname", "--mask", "<title>", "--source", "file", song},
      {"fromname", "--mask", "<title>", "--source", "tags", song},
      {"fromname", "--mask", "<title>", "--tags-mask", "<title>", song},
      {"fromname", "--mask", "<title>", "--source", "import", song},
      {"fromname", "--mask", "<title>", "--file", "lines.txt", song},
      {"fromname", "--mask", "<title>", "--case", "5", song},
      {"fromname", "--mask", "<title>", "--case", "2x", song},
      {"fromname", "--mask", "<title>", "--replace", "No such table", song},
      {"fromname", "--mask", "<title \xC0\xC1>", song},  // not UTF-8
      {"fromname", "--mask", "<title>", "", song},
  };
  for (const auto& args : cases) ExpectUsageError(args);
  // The song stays byte-identical after all of these.
  EXPECT_EQ(test::ReadWholeFile(song), before);
}

TEST_F(FromNameCommandTest, AnUnreadableTextFileStopsBeforeAnyWrite) {
  const std::string song = Mp3("music/01 - One.mp3");
  const std::string before = test::ReadWholeFile(song);
  const auto result =
      Bdtag({"fromname", "--source", "import", "--file", dir / "missing.txt", "--mask", "<track> - <title>", song});
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_NE(result.Err.find("missing.txt: No such file or directory"), std::string::npos) << result.Err;
  EXPECT_EQ(test::ReadWholeFile(song), before);
}

}  // namespace
}  // namespace bd
