/*
 * Runs the bdtag program's convert command as a separate process and checks its exit status, its
 * output lines, its error text and the files it leaves behind. Each test gets fresh config,
 * runtime and work folders from the fixture. XDG_CONFIG_HOME and XDG_RUNTIME_DIR point at the
 * first two, so teardown can demand that the runtime folder is empty. Tests skip themselves when
 * an encoder tool or mutagen is absent. Two tests start the program by hand: one through a
 * pseudo-terminal to see the progress bar, and one with fork and SIGINT to check an interrupt.
 */
#include "ConvertFixtures.h"
#include "model/MetaData.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace bd {
namespace {

namespace fs = std::filesystem;

class ConvertCommandTest : public ::testing::Test {
 protected:
  // Set before any run so that every child process inherits them; the 1 overwrites a value the
  // test process already had.
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  }
  void TearDown() override {
    // A file of any kind left in the runtime folder fails the test, and comparing with an empty
    // vector prints the leftover names.
    EXPECT_EQ(test::FilesBelow(runtime.Path().string()), std::vector<std::string>{});
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_RUNTIME_DIR");
  }

  // Takes the arguments by value so the built program's path can be put in front; callers pass
  // only the command and its options.
  static test::TCommandResult Bdtag(std::vector<std::string> args) {
    args.insert(args.begin(), BD_BDTAG_PATH);
    return test::RunProgram(args);
  }

  // The program gets config and runtime through the environment; dir holds each test's inputs and
  // outputs.
  test::TTempDir config;
  test::TTempDir runtime;
  test::TTempDir dir;
};

TEST_F(ConvertCommandTest, UsageErrorsExitWithTwo) {
  // Each case must be rejected as a usage error: no --to, opus as a target, no input file, --jobs
  // 0, --volume 2, and -c9000 as options for ape.
  const std::vector<std::vector<std::string>> cases = {
      {"convert", "x.wav"},
      {"convert", "--to", "opus", "x.wav"},
      {"convert", "--to", "mp3"},
      {"convert", "--to", "mp3", "--jobs", "0", "x.wav"},
      {"convert", "--to", "mp3", "--volume", "2", "x.wav"},
      {"convert", "--to", "ape", "--options", "-c9000", "x.wav"},
  };
  for (const auto& args : cases) {
    const test::TCommandResult result = Bdtag(args);
    // Printing the arguments tells which case failed.
    EXPECT_EQ(result.ExitCode, 2) << ::testing::PrintToString(args);
    EXPECT_NE(result.Err.find("bdtag --help"), std::string::npos) << result.Err;
  }
}

TEST_F(ConvertCommandTest, HostileFileNamesConvertAsTheyAreAndResultsAreListedInOrder) {
  BD_REQUIRE_TOOL_OR_SKIP("sox");
  BD_REQUIRE_TOOL_OR_SKIP("lame");
  BD_REQUIRE_MUTAGEN_OR_SKIP();
  // The first name holds quotes, $() and backticks that would create a file named pwned if a shell
  // ever expanded them; the second looks like an option.
  const std::vector<std::string> names = {"-dash \"quoted\" 'single' $(touch pwned) `touch pwned`.wav",
                                          "--to.wav", "plain.wav"};
  // "--" ends the options so later arguments count as files, and --jobs 2 lets two conversions run
  // at once while the output must still follow argument order.
  std::vector<std::string> args = {"convert", "--to", "mp3", "--dir", dir / "out", "--jobs", "2", "--"};
  for (const std::string& name : names) {
    ASSERT_TRUE(test::MakeNoiseWav(dir / name, 0.4));
    ASSERT_TRUE(WriteSong(dir / name, test::TaggedSong()).Ok());
    args.push_back(dir / name);
  }
  const test::TCommandResult result = Bdtag(args);
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  std::string expected;
  std::vector<std::string> results;
  for (const std::string& name : names) {
    // The name loses its four-character ".wav" and gains ".mp3" in the out folder, so "plain.wav"
    // becomes out/plain.mp3.
    results.push_back(dir / ("out/" + name.substr(0, name.size() - 4) + ".mp3"));
    // Each converted file gives one stdout line, "source → destination".
    expected += dir / name + " → " + results.back() + "\n";
  }
  EXPECT_EQ(result.Out, expected);
  EXPECT_NE(result.Err.find("Конвертирование успешно завершено"), std::string::npos) << result.Err;
  for (const test::TMutagenView& view : test::MutagenView(results)) EXPECT_EQ(view.Title, test::TaggedSong().Title);
  // No pwned file in the work folder or the current one shows that no shell saw the names.
  EXPECT_FALSE(fs::exists(dir.Path() / "pwned"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

TEST_F(ConvertCommandTest, ASheetGivesItsTracksNamedByNumberAndTitleInSubfolders) {
  BD_REQUIRE_TOOL_OR_SKIP("sox");
  BD_REQUIRE_TOOL_OR_SKIP("flac");
  ASSERT_TRUE(test::MakeNoiseWav(dir / "image.wav", 1));
  // Two tracks of one performer; the first title contains a "/".
  const std::string sheet = dir.WriteFile("album.cue",
                                          "PERFORMER \"Группа\"\nTITLE \"Диск\"\nFILE \"image.wav\" WAVE\n"
                                          "  TRACK 01 AUDIO\n    TITLE \"Раз/два\"\n    PERFORMER \"Группа\"\n"
                                          "    INDEX 01 00:00:00\n"
                                          "  TRACK 02 AUDIO\n    TITLE \"Три\"\n    PERFORMER \"Группа\"\n"
                                          "    INDEX 01 00:00:40\n");
  // In the mask a backslash (a single one once the C++ escape is read) makes a subfolder and
  // "track 2d" pads the number to two digits, so track 1 becomes "Группа/01 Раз_два.flac".
  const test::TCommandResult result =
      Bdtag({"convert", "--to", "flac", "--dir", dir / "out", "--mask", "<artist>\\<track 2d> <title>", sheet});
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  // The "/" of a title does not make a folder.
  EXPECT_EQ(test::FilesBelow(dir / "out"), (std::vector<std::string>{"Группа/01 Раз_два.flac", "Группа/02 Три.flac"}));
}

TEST_F(ConvertCommandTest, AFailedFileIsReportedAndTheExitStatusSaysSo) {
  BD_REQUIRE_TOOL_OR_SKIP("sox");
  BD_REQUIRE_TOOL_OR_SKIP("flac");
  ASSERT_TRUE(test::MakeNoiseWav(dir / "good.wav", 0.2));
  // Text with an .mp3 name cannot be decoded.
  const std::string bad = dir.WriteFile("bad.mp3", "no audio at all");
  const test::TCommandResult result = Bdtag({"convert", "--to", "flac", dir / "good.wav", bad});
  // Exit status 1 marks a failed file, unlike the 2 of a usage error.
  EXPECT_EQ(result.ExitCode, 1);
  // Only the good file is listed on stdout; without --dir its result lands beside the source.
  EXPECT_EQ(result.Out, dir / "good.wav" + " → " + dir / "good.flac" + "\n");
  EXPECT_NE(result.Err.find("Конвертирование: Ошибка\n" + bad + " (временный файл не создан)"), std::string::npos)
      << result.Err;
  // The failed file leaves no result.
  EXPECT_FALSE(fs::exists(dir.Path() / "bad.flac"));
}

// What bdtag writes on a terminal, until it ends.
std::string OnTerminal(const std::vector<std::string>& args, int& status) {
  int master = -1;
  // forkpty gives the child a terminal as stdin, stdout and stderr, so bdtag behaves as it does on
  // a terminal; master is the parent's end.
  const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) {
    // execv takes char* arrays; the strings stay in args, which lives until exec replaces the
    // child.
    std::vector<char*> argv = {const_cast<char*>(BD_BDTAG_PATH)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(BD_BDTAG_PATH, argv.data());
    ::_exit(127);
  }
  std::string screen;
  char buffer[4096];
  // Reads until read returns 0 or fails. On Linux it fails with EIO once the child has closed its
  // side of the terminal.
  for (ssize_t count; (count = ::read(master, buffer, sizeof buffer)) > 0;)
    screen.append(buffer, static_cast<size_t>(count));
  ::close(master);
  ::waitpid(child, &status, 0);
  return screen;
}

TEST_F(ConvertCommandTest, ATerminalSeesAProgressBarThatIsClearedAtTheEnd) {
  BD_REQUIRE_TOOL_OR_SKIP("sox");
  BD_REQUIRE_TOOL_OR_SKIP("lame");
  // Twenty seconds of audio keep the encoder busy long enough for the bar to be drawn.
  ASSERT_TRUE(test::MakeNoiseWav(dir / "song.wav", 20));
  int status = 0;
  const std::string screen = OnTerminal({"convert", "--to", "mp3", "--dir", dir / "out", dir / "song.wav"}, status);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen;
  // "\r\033[K" moves to the start of the line and erases it before the bar is drawn again.
  EXPECT_NE(screen.find("\r\033[K[##"), std::string::npos) << screen;
  EXPECT_NE(screen.find("%  song.wav"), std::string::npos) << screen;
  EXPECT_NE(screen.find("song.wav → " + dir / "out/song.mp3"), std::string::npos) << screen;
  // The last line is cleared before the final message; the terminal turns "\n" into "\r\n".
  EXPECT_TRUE(screen.ends_with("\r\033[KКонвертирование: Конвертирование успешно завершено\r\n")) << screen;
}

TEST_F(ConvertCommandTest, AnInterruptStopsTheEncoderAndLeavesNoPartialFile) {
  BD_REQUIRE_TOOL_OR_SKIP("sox");
  BD_REQUIRE_TOOL_OR_SKIP("lame");
  // Four minutes of audio keep the encoder running when the signal comes.
  ASSERT_TRUE(test::MakeNoiseWav(dir / "long.wav", 240));
  // Made beforehand so the poll below can list it from the start.
  fs::create_directories(dir.Path() / "out");
  const std::string out = dir / "out";
  const std::string input = dir / "long.wav";
  const pid_t child = ::fork();
  if (child == 0) {
    // Output goes to /dev/null so that no unread pipe can fill and stall the child.
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, 1);
    ::dup2(devNull, 2);
    ::execl(BD_BDTAG_PATH, BD_BDTAG_PATH, "convert", "--to", "mp3", "--options", "-b 320", "--dir", out.c_str(),
            input.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(child, 0);
  // The encoder is at work once its hidden output has bytes in it.
  const auto encoding = [&] {
    for (const std::string& name : test::FilesBelow(out))
      if (name.starts_with(".") && fs::file_size(fs::path(out) / name) > 0) return true;
    return false;
  };
  int status = 0;
  // Polls every 10 ms until the encoder has written or the child has exited; waitpid with WNOHANG
  // returns 0 while the child still runs.
  while (!encoding() && ::waitpid(child, &status, WNOHANG) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // If bdtag ended first, the test fails here instead of signalling a child that is already
  // reaped.
  ASSERT_TRUE(encoding()) << "bdtag ended before the encoder began";
  ::kill(child, SIGINT);
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A normal exit with status 1 shows that bdtag handled SIGINT itself instead of being killed by
  // it.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // The hidden partial output must be gone as well.
  EXPECT_EQ(test::FilesBelow(out), std::vector<std::string>{});
}

}  // namespace
}  // namespace bd
