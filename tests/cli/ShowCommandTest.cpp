/*
 * Tests how the show command lists songs: which paths become songs, in what order, and how
 * failures, links, pipes, unreadable folders and an interrupt are reported while the rest is still
 * printed. Most tests run the program through Bdtag and parse its JSON lines with JsonLines. Those
 * that need another user or a signal start it themselves. ExpectedListing rebuilds the expected
 * order of a real corpus on its own. TRunningBdtag starts the program with its output sent to
 * files, and CatchesInterrupt polls /proc until the child's SIGINT handler is in place, so the
 * test can interrupt it at a known point.
 */
#include "CliTestSupport.h"
#include "base/Text.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <thread>

#include <gtest/gtest.h>

namespace bd {
namespace {

// Song files below `folder` in listing order: subfolders first (each in sorted order,
// depth first), then the folder's own files; hidden names never.
void ExpectedListing(const std::filesystem::path& folder, std::vector<std::string>& out) {
  // Folders and files are gathered apart, so every subfolder is walked before the folder's own
  // files are appended.
  std::vector<std::string> folders, files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // Names starting with '.' are skipped, hidden folders included, so nothing beneath them is
    // listed.
    if (name.front() == '.') continue;
    // is_directory follows symlinks, so a link to a folder is walked like a folder; other entries
    // count only when their name maps to a song format.
    if (entry.is_directory())
      folders.push_back(name);
    else if (FormatOfFile(name) != TSongFormat::None)
      files.push_back(name);
  }
  // The listing is expected in locale order, not byte order.
  text::SortLocale(folders);
  text::SortLocale(files);
  // Recursion comes first, then this folder's files are appended as full paths.
  for (const std::string& name : folders) ExpectedListing(folder / name, out);
  for (const std::string& name : files) out.push_back((folder / name).string());
}

// bdtag as a child whose output goes to files, so that the test can signal it.
class TRunningBdtag {
 public:
  TRunningBdtag(const std::vector<std::string>& args, const std::string& out, const std::string& err) {
    // argv[0] is the built program's path, and the test's arguments follow it.
    std::vector<std::string> argv{BD_BDTAG_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    // posix_spawn takes non-const char pointers; argv lives until the call returns, so they stay
    // valid.
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    // The child's stdout and stderr are truncated files, so the test can read them once the child
    // ends.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The child inherits the test's environment. On failure pid_ stays -1, which the test checks
    // through Pid().
    if (::posix_spawn(&pid_, pointers[0], &actions, nullptr, pointers.data(), environ) != 0) pid_ = -1;
    ::posix_spawn_file_actions_destroy(&actions);
  }
  // Reaping on destruction keeps a failed assertion from leaving a zombie behind.
  ~TRunningBdtag() { Wait(); }

  int Pid() const { return pid_; }
  // With WNOHANG, waitpid returns 0 while the child runs. Once the child has exited, the call
  // reaps it and stores its status, and Running returns false.
  bool Running() { return pid_ > 0 && ::waitpid(pid_, &status_, WNOHANG) == 0; }
  // The exit code, or -1 when it did not exit normally.
  int Wait() {
    // pid_ is cleared only after a successful wait, so later calls return the stored status_.
    if (pid_ > 0 && ::waitpid(pid_, &status_, 0) == pid_) pid_ = -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
};

// Opens a named pipe for writing once a reader has it open; -1 when `bdtag` ends first.
// Waits until the process catches SIGINT (its handler is installed); false when it ended.
bool CatchesInterrupt(TRunningBdtag& bdtag) {
  // This is Linux-specific: the status file gives the caught signals as a hex mask.
  const std::string status = "/proc/" + std::to_string(bdtag.Pid()) + "/status";
  while (bdtag.Running()) {
    const std::string text = test::ReadWholeFile(status);
    const size_t caught = text.find("SigCgt:\t");
    // The mask is 16 hex digits after the 8-character 'SigCgt:\t', and bit SIGINT-1 is set once a
    // handler is installed. With SIGINT at 2, that is bit 1, value 2.
    if (caught != std::string::npos && (std::stoull(text.substr(caught + 8, 16), nullptr, 16) & (1u << (SIGINT - 1))))
      return true;
    // Polling every millisecond sends the signal as early as possible, long before 3,000 files are
    // read.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

using ShowCommandTest = test::TBdtagTest;

TEST_F(ShowCommandTest, UsageErrorsExitWithTwo) {
  // No command, an unknown command, show with no path, an unknown option and an empty path are
  // each usage errors.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"frobnicate"}, {"show"},
                                               {"show", "--bogus", "/tmp"}, {"show", ""}})
    ExpectUsageError(args);
  // --help is not an error: it exits with 0 and prints the usage line for show.
  const auto help = Bdtag({"--help"});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_NE(help.Out.find("show [--json] [-r]"), std::string::npos);
}

TEST_F(ShowCommandTest, JsonListsEverySongWithItsSizeInListingOrder) {
  // The contents are placeholder bytes whose lengths set the expected filesize values: 4 for d.wma
  // and 2 for b.mp3.
  dir.WriteFile("lib/b.mp3", "12");
  dir.WriteFile("lib/A.FLAC", "1");
  dir.WriteFile("lib/Sub/Deeper/d.wma", "1234");
  dir.WriteFile("lib/Sub/c.ogg", "123");
  // A hidden file, a file inside a hidden folder and a non-song file must all be left out.
  dir.WriteFile("lib/.hidden.mp3", "1");
  dir.WriteFile("lib/.git/x.mp3", "1");
  dir.WriteFile("lib/cover.jpg", "1");
  const auto result = Bdtag({"show", "--json", "-r", dir / "lib"});
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  const auto songs = JsonLines(result.Out);
  std::vector<std::string> files;
  for (const auto& song : songs) files.push_back(song["file"]);
  const std::string lib = dir / "lib";
  // Deeper subfolders come before shallower ones, and the folder's own files come last; A.FLAC
  // shows an upper-case extension is recognised.
  EXPECT_EQ(files, (std::vector<std::string>{lib + "/Sub/Deeper/d.wma", lib + "/Sub/c.ogg", lib + "/A.FLAC",
                                             lib + "/b.mp3"}));
  EXPECT_EQ(songs[0]["performance"]["filesize"], 4);
  EXPECT_EQ(songs[3]["performance"]["filesize"], 2);

  std::vector<std::string> keys;
  for (const auto& [key, value] : songs[0].items()) keys.push_back(key);
  // The key order of each song object is part of the checked output, not only the set of keys.
  EXPECT_EQ(keys, (std::vector<std::string>{"file", "title", "artist", "album", "year", "track", "genre", "comment",
                                            "composer", "band", "copyright", "url", "encoder", "publisher", "lyrics",
                                            "performance"}));
  std::vector<std::string> performanceKeys;
  for (const auto& [key, value] : songs[0]["performance"].items()) performanceKeys.push_back(key);
  EXPECT_EQ(performanceKeys, (std::vector<std::string>{"filesize", "duration", "bitrate", "bitrate_text",
                                                       "samplerate", "channel", "encoder"}));
  // The duration need only be a number, while the bitrate must be an integer.
  EXPECT_TRUE(songs[0]["performance"]["duration"].is_number());
  EXPECT_TRUE(songs[0]["performance"]["bitrate"].is_number_integer());
}

TEST_F(ShowCommandTest, WithoutRecursionOnlyTheFolderItselfAndFilesAsGiven) {
  dir.WriteFile("lib/b.mp3", "12");
  dir.WriteFile("lib/Sub/c.ogg", "123");
  const std::string other = dir.WriteFile("other/Кино — Звезда.m4a", "1");
  // Without -r, only lib's own b.mp3 is listed and Sub is not entered; the other file follows in
  // argument order.
  const auto result = Bdtag({"show", "--json", dir / "lib", other, other});
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  const auto songs = JsonLines(result.Out);
  ASSERT_EQ(songs.size(), 2u);  // the same file given twice is listed once
  EXPECT_EQ(songs[0]["file"], dir / "lib/b.mp3");
  EXPECT_EQ(songs[1]["file"], other);
}

TEST_F(ShowCommandTest, PlainOutputIsATableWithTheListColumns) {
  dir.WriteFile("lib/song.mp3", "12");
  const auto result = Bdtag({"show", dir / "lib"});
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  // rfind at position 0 is a starts-with test: the table opens with its header row.
  EXPECT_EQ(result.Out.rfind("Файл", 0), 0u);
  EXPECT_NE(result.Out.find("Исполнитель"), std::string::npos);
  EXPECT_NE(result.Out.find(dir / "lib/song.mp3"), std::string::npos);
}

TEST_F(ShowCommandTest, FailuresAreReportedAndTheRestStillListed) {
  const std::string song = dir.WriteFile("song.mp3", "1");
  const std::string text = dir.WriteFile("notes.txt", "1");
  // Binary bytes with an embedded NUL need the explicit length of 10, and as a sheet they yield no
  // tracks.
  const std::string cue = dir.WriteFile("broken.cue", std::string("\0\xFF garbage", 10));
  // A missing path, a non-song file and a broken sheet come before one good song. Only the song
  // reaches stdout, and the exit code is 1.
  const auto result = Bdtag({"show", "--json", dir / "missing", text, cue, song});
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_NE(result.Err.find(cue + ": в листе CUE не найдено ни одной дорожки"), std::string::npos) << result.Err;
  EXPECT_NE(result.Err.find("Не удается найти \"" + dir / "missing" + "\""), std::string::npos) << result.Err;
  EXPECT_NE(result.Err.find(text), std::string::npos);
  EXPECT_EQ(JsonLines(result.Out).size(), 1u);
}

TEST_F(ShowCommandTest, UnreadableSubfolderIsReportedWithTheSystemMessage) {
  dir.WriteFile("lib/Locked/l.mp3", "1");
  dir.WriteFile("lib/Open/o.mp3", "1");
  // Mode 0 makes the folder unreadable, while its sibling must still be listed.
  ASSERT_EQ(::chmod((dir / "lib/Locked").c_str(), 0), 0);
  std::vector<std::string> args{BD_BDTAG_PATH, "show", "--json", "-r", dir / "lib"};
  if (::geteuid() == 0)  // root reads every folder: run as an ordinary user
    args.insert(args.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  // RunProgram is used instead of Bdtag because the command line may need the setpriv prefix.
  const auto result = test::RunProgram(args);
  EXPECT_EQ(result.ExitCode, 1);
  // The system's own error text follows the folder's path in parentheses.
  EXPECT_NE(result.Err.find("Не удалось открыть:\n" + dir / "lib/Locked" + " (Permission denied)"), std::string::npos)
      << result.Err;
  const auto songs = JsonLines(result.Out);
  ASSERT_EQ(songs.size(), 1u);
  EXPECT_EQ(songs[0]["file"], dir / "lib/Open/o.mp3");
}

TEST_F(ShowCommandTest, LinksLeadTheRecursiveListingToEachFolderAndFileOnce) {
  namespace fs = std::filesystem;
  dir.WriteFile("lib/loop/A/x.mp3", "1");
  dir.WriteFile("lib/Pop/p.ogg", "12");
  fs::create_directory_symlink("..", dir / "lib/loop/A/back");  // lib/loop again, and again...
  // Twin1 is relative and Twin2 absolute, both leading to Pop. y.mp3 is a link to the loop's song.
  fs::create_directory_symlink("Pop", dir / "lib/Twin1");
  fs::create_directory_symlink(dir / "lib/Pop", dir / "lib/Twin2");
  fs::create_symlink("loop/A/x.mp3", dir / "lib/y.mp3");
  const auto result = Bdtag({"show", "--json", "-r", dir / "lib"});
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  std::vector<std::string> files;
  for (const auto& song : JsonLines(result.Out)) files.push_back(song["file"]);
  // Each real folder and file appears once, under its real path; the links add no entries, and the
  // loop ends.
  EXPECT_EQ(files, (std::vector<std::string>{dir / "lib/loop/A/x.mp3", dir / "lib/Pop/p.ogg"}));
}

TEST_F(ShowCommandTest, InterruptedListingPrintsWhatItHasAndSaysItIsIncomplete) {
  // Ctrl+C as soon as bdtag listens for it: far too early to read 3,000 files.
  constexpr int kFiles = 3000;
  std::vector<std::string> all;
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    // %04d gives the names 0000 to 2999, so name order equals creation order and `all` is the
    // expected listing order.
    std::snprintf(name, sizeof name, "lib/%04d.mp3", i);
    dir.WriteFile(name, "1");
    all.push_back(dir / name);
  }
  // This second folder is given after lib. Interrupted inside lib, the listing must never reach
  // it, or the prefix check below fails.
  dir.WriteFile("more/e.mp3", "1");
  TRunningBdtag bdtag({"show", "--json", dir / "lib", dir / "more"}, dir / "out", dir / "err");
  ASSERT_GT(bdtag.Pid(), 0);
  // SIGINT sent before the handler is in place would simply kill the process, so the test waits
  // for it to show in SigCgt.
  ASSERT_TRUE(CatchesInterrupt(bdtag)) << "bdtag ended before listening for Ctrl+C";
  ASSERT_EQ(::kill(bdtag.Pid(), SIGINT), 0);
  // The interrupt is handled: the process exits normally with 1 rather than dying by the signal,
  // which would make Wait return -1.
  EXPECT_EQ(bdtag.Wait(), 1);

  const std::string err = test::ReadWholeFile(dir / "err");
  EXPECT_NE(err.find(dir / "lib" + ": Список неполон: чтение папки прервано\n"), std::string::npos) << err;
  std::vector<std::string> files;
  for (const auto& song : JsonLines(test::ReadWholeFile(dir / "out"))) files.push_back(song["file"]);
  // Fewer songs than files shows the stop happened, and matching a prefix of `all` shows the
  // printed part is the listing's own start.
  ASSERT_LT(files.size(), all.size()) << "the listing was not stopped";
  EXPECT_TRUE(std::equal(files.begin(), files.end(), all.begin())) << "not the listing up to the stop";
}

TEST_F(ShowCommandTest, NamedPipesAndDevicesAreNoSongsAndHoldNothingUp) {
  dir.WriteFile("lib/a.mp3", "1");
  // This is a FIFO with a song's name, and opening it to read would block until a writer appears.
  // The link to /dev/zero below never ends when read. Listing the folder must skip both.
  ASSERT_EQ(::mkfifo((dir / "lib/b.mp3").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe.flac").c_str(), 0600), 0);
  ::symlink("/dev/zero", (dir / "lib/zero.mp3").c_str());
  const auto listed = Bdtag({"show", "--json", dir / "lib"});
  EXPECT_EQ(listed.ExitCode, 0) << listed.Err;
  const auto songs = JsonLines(listed.Out);
  ASSERT_EQ(songs.size(), 1u);
  EXPECT_EQ(songs[0]["file"], dir / "lib/a.mp3");
  // Named on the command line, a pipe is refused for what it is, without waiting for a
  // writer; so is writing it, or a CUE sheet's track that it plays.
  const auto named = Bdtag({"show", "--json", dir / "pipe.flac"});
  EXPECT_EQ(named.ExitCode, 1);
  EXPECT_TRUE(named.Out.empty()) << named.Out;
  // The whole of stderr is that one line: the path and the not-a-regular-file message.
  EXPECT_EQ(named.Err, dir / "pipe.flac" + ": не обычный файл\n");
  const auto written = Bdtag({"set", "--title", "x", dir / "pipe.flac"});
  EXPECT_EQ(written.ExitCode, 1);
  EXPECT_NE(written.Err.find(dir / "pipe.flac" + " (не обычный файл)"), std::string::npos) << written.Err;
  // No system message such as a missing-file text appears; the pipe is refused for its type alone.
  EXPECT_EQ(written.Err.find("directory"), std::string::npos) << written.Err;

  // The sheet's track plays the pipe. It is still listed from the sheet's tags, with filesize 0,
  // and the run does not block.
  dir.WriteFile("sheet.cue", "FILE \"pipe.flac\" WAVE\r\n  TRACK 01 AUDIO\r\n    TITLE \"Один\"\r\n"
                             "    INDEX 01 00:00:00\r\n");
  const auto sheet = Bdtag({"show", "--json", dir / "sheet.cue"});
  EXPECT_EQ(sheet.ExitCode, 0) << sheet.Err;
  const auto tracks = JsonLines(sheet.Out);
  ASSERT_EQ(tracks.size(), 1u) << sheet.Err;
  EXPECT_EQ(tracks[0]["title"], "Один");
  EXPECT_EQ(tracks[0]["performance"]["filesize"], 0);
}

TEST_F(ShowCommandTest, UnreadableFolderIsReportedAndNotListedAgainFromBefore) {
  dir.WriteFile("lib/a.mp3", "1");
  dir.WriteFile("Locked/l.mp3", "1");
  ASSERT_EQ(::chmod((dir / "Locked").c_str(), 0), 0);
  // lib is readable and comes first. Its song stays listed though the later folder fails, and it
  // is not printed a second time.
  std::vector<std::string> args{BD_BDTAG_PATH, "show", "--json", dir / "lib", dir / "Locked"};
  if (::geteuid() == 0)  // root reads every folder: run as an ordinary user
    args.insert(args.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  const auto result = test::RunProgram(args);
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_NE(result.Err.find("Не удалось открыть:\n" + dir / "Locked" + " (Permission denied)"), std::string::npos)
      << result.Err;
  const auto songs = JsonLines(result.Out);
  ASSERT_EQ(songs.size(), 1u);
  EXPECT_EQ(songs[0]["file"], dir / "lib/a.mp3");
}

TEST_F(ShowCommandTest, TableCellsShowSeveralValuesOnOneLine) {
  TSong tags;
  // The two artists are joined by '\r\n' in the tag, and the table shows them on one line joined
  // by ' / '.
  tags.Artist = "Кино\r\nАквариум";
  Mp3("lib/song.mp3", tags);
  const auto result = Bdtag({"show", dir / "lib"});
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_NE(result.Out.find("Кино / Аквариум"), std::string::npos) << result.Out;
  // Two newlines mean a header row plus one song row, so the value's line break was not printed.
  EXPECT_EQ(std::count(result.Out.begin(), result.Out.end(), '\n'), 2);
}

TEST_F(ShowCommandTest, CorpusIsListedCompletelyInOrderWithTrueSizes) {
  // The test is skipped when no test corpus is set up.
  BD_REQUIRE_CORPUS_OR_SKIP();
  const std::filesystem::path corpus = test::CorpusDir();
  std::vector<std::string> expected;
  ExpectedListing(corpus, expected);
  // A floor on the corpus size keeps an empty or misplaced corpus from passing trivially.
  ASSERT_GT(expected.size(), 500u);

  const auto result = Bdtag({"show", "--json", "-r", corpus.string()});
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  const auto songs = JsonLines(result.Out);
  std::vector<std::string> listed;
  for (const auto& song : songs) {
    listed.push_back(song["file"]);
    // Each listed filesize must equal the real size of the file at the listed path.
    EXPECT_EQ(song["performance"]["filesize"].get<int64_t>(),
              static_cast<int64_t>(std::filesystem::file_size(listed.back())))
        << listed.back();
  }
  EXPECT_EQ(listed, expected);
}

}  // namespace
}  // namespace bd
