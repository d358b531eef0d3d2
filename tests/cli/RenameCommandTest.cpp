/*
 * Runs bdtag rename as a child process on MP3 files tagged through the Song helper and compares
 * folder listings before and after. Dry runs print a table whose first column is the new name, and
 * the real run must produce those names. Further tests push each option into a name and check a
 * name collision and --folder renaming of the containing folders. They also check that names never
 * gain a leading dot and that usage errors rename nothing.
 */
#include "CliTestSupport.h"

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

namespace bd {
namespace {

namespace fs = std::filesystem;

// Names of a folder's direct entries, sorted. fs::directory_iterator skips . and .. but includes
// names that begin with a dot.
std::set<std::string> NamesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

class RenameCommandTest : public test::TBdtagTest {
 protected:
  // An MP3 file below the temporary folder carrying the tags.
  std::string Song(const std::string& name, const std::string& title, const std::string& track,
                   const std::string& album = "Группа крови") {
    // All songs share artist and year. The album has a default, so the folder tests can vary it.
    TSong song;
    song.Artist = "Кино";
    song.Title = title;
    song.Track = track;
    song.Album = album;
    song.Year = "1988";
    return Mp3(name, song);
  }
};

TEST_F(RenameCommandTest, ADryRunShowsTheNamesThatTheRealRunGives) {
  // The upper-case .MP3 extension comes out as .mp3 in the new name.
  const std::string first = Song("album/01.MP3", "Группа крови", "1");
  const std::string second = Song("album/02.mp3", "Закрой за мной дверь", "2/11");
  const std::set<std::string> before = NamesIn(dir / "album");
  // A '/' in the mask cannot go into a file name. It becomes the --symbol character, '_' by
  // default.
  const std::vector<std::string> args = {"rename", "--mask", "<track> - <artist>/<title>", first, second};

  const auto preview = DryRun(args);
  ASSERT_EQ(preview.ExitCode, 0) << preview.Err;
  // Track "1" gives 01 and "2/11" gives 02 in the name, while the track column keeps the tag as
  // written.
  EXPECT_EQ(preview.Out,
            "Имя\tНомер\tНазвание\tИсполнитель\tАльбом\tГод\tЖанр\n"
            "01 - Кино_Группа крови.mp3\t1\tГруппа крови\tКино\tГруппа крови\t1988\t\n"
            "02 - Кино_Закрой за мной дверь.mp3\t2/11\tЗакрой за мной дверь\tКино\tГруппа крови\t1988\t\n");
  EXPECT_EQ(NamesIn(dir / "album"), before) << "a dry run changes nothing";

  const auto result = Bdtag(args);
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(NamesIn(dir / "album"),
            (std::set<std::string>{"01 - Кино_Группа крови.mp3", "02 - Кино_Закрой за мной дверь.mp3"}));
  EXPECT_EQ(Shown(dir / "album/02 - Кино_Закрой за мной дверь.mp3")["title"], "Закрой за мной дверь");
}

TEST_F(RenameCommandTest, EveryOptionReachesTheNewName) {
  const std::string song = Song("album/01.mp3", "Группа крови", "1");
  const std::string lines = dir.WriteFile("names.txt", "Первая строка\n");
  config.WriteFile("Brevant Durova/ReplaceText.ini", "[Short]\r\nГруппа=Гр.\r\n");
  // --cut counts characters: 6 keeps Группа, which is twelve bytes in UTF-8. With --code-page the
  // snowman, which the code page in use cannot hold, becomes '_' while the Cyrillic stays. The
  // import source without a mask names the file after its line. An empty mask leaves the name as
  // it was.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--mask", "<artist>/<title>"}, "Кино_Группа крови.mp3"},
      {{"--mask", "<artist>/<title>", "--symbol", "+"}, "Кино+Группа крови.mp3"},
      {{"--mask", "<track>", "--track-digits", "3"}, "001.mp3"},
      {{"--mask", "<title>", "--cut", "6"}, "Группа.mp3"},
      {{"--mask", "<title>", "--case", "2"}, "ГРУППА КРОВИ.mp3"},
      {{"--mask", "<title> ☃", "--code-page"}, "Группа крови _.mp3"},
      {{"--mask", "<title>", "--replace", "Short"}, "Гр. крови.mp3"},
      {{"--source", "import", "--file", lines}, "Первая строка.mp3"},
      {{"--mask", ""}, "01.mp3"},
  };
  for (const auto& [options, name] : cases) {
    std::vector<std::string> args = {"rename", "--dry-run"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(song);
    const auto result = Bdtag(args);
    EXPECT_EQ(result.ExitCode, 0) << testing::PrintToString(options) << result.Err;
    // The new name is the first cell after the header: from just past the first newline up to the
    // next tab.
    const size_t row = result.Out.find('\n') + 1;
    EXPECT_EQ(result.Out.substr(row, result.Out.find('\t', row) - row), name) << testing::PrintToString(options);
  }
}

TEST_F(RenameCommandTest, ACollisionFailsThatFileAndKeepsBoth) {
  // Both songs share a title, so under the mask <title> the second wants the name the first has
  // just taken.
  const std::string first = Song("album/a.mp3", "Одно", "1");
  const std::string second = Song("album/b.mp3", "Одно", "2");
  const std::string notes = dir.WriteFile("album/notes.txt", "x");
  const std::string bytes = test::ReadWholeFile(second);
  const auto result = Bdtag({"rename", "--mask", "<title>", first, notes, second});
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_NE(result.Err.find("Не удалось прочитать\n" + notes + " (не аудиофайл поддерживаемого формата)"),
            std::string::npos)
      << result.Err;
  // b.mp3 fails with the system reason and keeps its name and bytes. The first song is renamed,
  // and the non-audio file is reported between them.
  EXPECT_NE(result.Err.find("Не удалось переименовать \nb.mp3 (File exists)"), std::string::npos) << result.Err;
  EXPECT_EQ(NamesIn(dir / "album"), (std::set<std::string>{"Одно.mp3", "b.mp3", "notes.txt"}));
  EXPECT_EQ(test::ReadWholeFile(dir / "album/b.mp3"), bytes);
}

TEST_F(RenameCommandTest, FoldersAreRenamedOnceByTheFirstSongGiven) {
  const std::string first = Song("old/01.mp3", "Группа крови", "1");
  const std::string second = Song("old/02.mp3", "Закрой за мной дверь", "2", "Другой альбом");
  // The second song is given first, so its album names the folder; the other song's album is never
  // used.
  const std::vector<std::string> args = {"rename", "--folder", "--mask", "<year> - <album>", second, first};

  std::vector<std::string> dryRun = args;
  dryRun.push_back("--dry-run");
  const auto preview = Bdtag(dryRun);
  ASSERT_EQ(preview.ExitCode, 0) << preview.Err;
  // The dry run prints one line per folder: the old path, an arrow and the new name.
  EXPECT_EQ(preview.Out, dir / "old" + " → 1988 - Другой альбом\n");
  EXPECT_TRUE(fs::exists(dir / "old/01.mp3"));

  const auto result = Bdtag(args);
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  // Only the renamed folder remains, holding both songs.
  EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{"1988 - Другой альбом"});
  EXPECT_EQ(NamesIn(dir / "1988 - Другой альбом"), (std::set<std::string>{"01.mp3", "02.mp3"}));
}

TEST_F(RenameCommandTest, NestedFoldersAreBothRenamed) {
  const std::string outer = Song("outer/1.mp3", "Один", "1", "Внешний");
  const std::string inner = Song("outer/inner/2.mp3", "Два", "2", "Внутренний");
  // Each folder takes its own song's album, and the inner one ends up inside the renamed outer
  // one.
  const auto result = Bdtag({"rename", "--folder", "--mask", "<album>", outer, inner});
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_TRUE(fs::exists(dir / "Внешний/Внутренний/2.mp3"));
  EXPECT_TRUE(fs::exists(dir / "Внешний/1.mp3"));
}

// A name that began with "." would be hidden, and listings would leave it out.
TEST_F(RenameCommandTest, ATagBeginningWithADotNeverHidesAFileOrFolder) {
  // Only the first leading dot becomes '_': ".Группа крови" gives "_Группа крови.mp3" and
  // "..Альбом" gives "_.Альбом".
  const std::string song = Song("old/01.mp3", ".Группа крови", "1", "..Альбом");
  const auto file = Bdtag({"rename", "--mask", "<title>", song});
  ASSERT_EQ(file.ExitCode, 0) << file.Err;
  EXPECT_EQ(NamesIn(dir / "old"), std::set<std::string>{"_Группа крови.mp3"});
  const auto folder = Bdtag({"rename", "--folder", "--mask", "<album>", dir / "old/_Группа крови.mp3"});
  ASSERT_EQ(folder.ExitCode, 0) << folder.Err;
  EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{"_.Альбом"});
  // show -r walks the renamed tree and must still find the song.
  const auto shown = Bdtag({"show", "--json", dir.Path(), "-r"});
  EXPECT_NE(shown.Out.find("_Группа крови.mp3"), std::string::npos) << shown.Out;
}

TEST_F(RenameCommandTest, AFolderIsNeverRenamedOntoAnExistingOne) {
  const std::string song = Song("old/01.mp3", "Группа крови", "1");
  // An empty folder already bears the name the mask would produce.
  fs::create_directory(dir / "1988");
  const auto result = Bdtag({"rename", "--folder", "--mask", "<year>", song});
  EXPECT_EQ(result.ExitCode, 1);
  // The error carries the system reason. The song stays where it was and the existing folder stays
  // empty.
  EXPECT_NE(result.Err.find("Ошибка File exists"), std::string::npos) << result.Err;
  EXPECT_TRUE(fs::exists(song));
  EXPECT_TRUE(fs::is_empty(dir / "1988"));
}

TEST_F(RenameCommandTest, UsageErrorsRenameNothing) {
  const std::string song = Song("album/01.mp3", "Группа крови", "1");
  // Each must exit with code 2. The cases are: a missing mask or path, a --mask without value, a
  // case of 5, a cut of 0 or 256, four track digits, '/' as the symbol, the source name, import
  // without --file, --file without import, and a missing text file. Also refused are an unknown
  // table, --folder with --case, --folder without a mask, a misspelt option and an empty argument.
  const std::vector<std::vector<std::string>> cases = {
      {"rename"},
      {"rename", "--mask", "<title>"},
      {"rename", song},
      {"rename", "--mask"},
      {"rename", "--mask", "<title>", "--case", "5", song},
      {"rename", "--mask", "<title>", "--cut", "0", song},
      {"rename", "--mask", "<title>", "--cut", "256", song},
      {"rename", "--mask", "<title>", "--track-digits", "4", song},
      {"rename", "--mask", "<title>", "--symbol", "/", song},
      {"rename", "--mask", "<title>", "--source", "name", song},
      {"rename", "--source", "import", song},
      {"rename", "--mask", "<title>", "--file", song, song},
      {"rename", "--source", "import", "--file", dir / "missing.txt", song},
      {"rename", "--mask", "<title>", "--replace", "Нет такой", song},
      {"rename", "--folder", "--mask", "<album>", "--case", "1", song},
      {"rename", "--folder", song},
      {"rename", "--mask", "<title>", "--titel", song},
      {"rename", "--mask", "<title>", "", song},
  };
  for (const auto& args : cases) ExpectUsageError(args);
  // The folder still holds only the original name.
  EXPECT_EQ(NamesIn(dir / "album"), std::set<std::string>{"01.mp3"});
}

}  // namespace
}  // namespace bd
