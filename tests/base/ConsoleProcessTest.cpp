/*
 * Runs real shell commands and small tools through RunConsoleTool and RunConsoleCapture, and
 * checks the results. The checks cover merged stdout and stderr order, exit codes and signals, the
 * folder, environment and stdin a tool sees, and which descriptors it inherits. They also cover
 * cancellation through a TJobControl, the one-megabyte cap on kept output, and FindExecutable's
 * PATH lookup. Helpers read /proc to tell whether a pid still lives. Two tests change the
 * process's environment or current folder and restore it right after the run.
 */
#include "base/ConsoleProcess.h"

#include "TestSupport.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <gtest/gtest.h>

namespace bd {
namespace {

// The second member is left empty for the folder and the third for the extra environment, as the
// other tests fill them.
TConsoleCommand Shell(const std::string& script) { return {{"sh", "-c", script}, {}, {}}; }

// Alive and not a zombie waiting to be reaped.
bool ProcessRunning(pid_t pid) {
  // A missing stat file, as after the process is reaped, yields no line and so false.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The name in parentheses may itself hold ')' or spaces, so the state letter is taken two
  // characters after the last ')': in "123 (sleep) S 1 ..." that is 'S'.
  const size_t afterName = line.rfind(')');
  return afterName != std::string::npos && afterName + 2 < line.size() && line[afterName + 2] != 'Z';
}

// SIGKILL takes effect asynchronously: waits for it, at most a generous ten seconds.
bool ProcessEnds(pid_t pid) {
  // Polls every 10 ms at most 1000 times, returning early once the process is gone or is a zombie.
  for (int tries = 0; tries < 1000 && ProcessRunning(pid); ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return !ProcessRunning(pid);
}

// stol stops at the first non-digit, so "4242\n..." gives 4242; text not starting with a number
// throws.
pid_t FirstNumber(const std::string& text) { return static_cast<pid_t>(std::stol(text)); }

TEST(ConsoleProcessTest, BothChannelsArriveInOneStreamInTheirOrder) {
  std::string seen;
  // "two" goes to stderr, yet it must land between the stdout lines, so both channels share one
  // pipe; the callback's chunks joined together must equal the kept Output.
  const TConsoleResult result = RunConsoleTool(
      Shell("echo one; echo two >&2; echo three"), [&](std::string_view chunk) { seen += chunk; }, nullptr);
  ASSERT_EQ(result.Status, TConsoleStatus::Finished);
  EXPECT_TRUE(result.Succeeded());
  EXPECT_EQ(result.Output, "one\ntwo\nthree\n");
  EXPECT_EQ(seen, result.Output);
}

TEST(ConsoleProcessTest, ArgumentsReachTheToolAsTheyAreWithoutAShell) {
  test::TTempDir dir;
  // A shell would split, expand or run each of these; printf brackets each argument, so a split, a
  // dropped empty argument or an expansion changes the output, and a command that ran would leave
  // a pwned file in the folder.
  const std::vector<std::string> hostile = {"-n",          "--help",      "a b  c",        "\"quoted\" 'too'",
                                            "$(touch pwned)", "`touch pwned`", "x; touch pwned", "*", "",
                                            "Песня \\ №1"};
  TConsoleCommand command{{"printf", "[%s]\n"}, dir.Path().string(), {}};
  command.Argv.insert(command.Argv.end(), hostile.begin(), hostile.end());
  const TConsoleResult result = RunConsoleCapture(command);
  ASSERT_TRUE(result.Succeeded()) << result.Output;
  std::string expected;
  for (const std::string& argument : hostile) expected += "[" + argument + "]\n";
  EXPECT_EQ(result.Output, expected);
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "pwned"));
}

TEST(ConsoleProcessTest, ExitCodesAndSignalsAreReported) {
  const TConsoleResult failed = RunConsoleCapture(Shell("echo bad; exit 3"));
  EXPECT_EQ(failed.Status, TConsoleStatus::Finished);
  EXPECT_EQ(failed.ExitCode, 3);
  EXPECT_FALSE(failed.Succeeded());
  EXPECT_EQ(failed.Output, "bad\n");

  // The shell kills itself, and the result must read Finished with the shell's convention of 128
  // plus the signal, 137 here.
  const TConsoleResult killed = RunConsoleCapture(Shell("kill -KILL $$"));
  EXPECT_EQ(killed.Status, TConsoleStatus::Finished);
  EXPECT_EQ(killed.ExitCode, 128 + SIGKILL);
  EXPECT_FALSE(killed.Succeeded());
}

TEST(ConsoleProcessTest, AMissingToolIsReportedAsSuchAndABadFolderAsAStartFailure) {
  test::TTempDir dir;
  const std::string notExecutable = dir.WriteFile("tool.sh", "#!/bin/sh\necho hi\n");
  // All count as NotFound: an unknown name looked up on PATH, a path that does not exist, an
  // existing file without execute permission, and an empty name; an empty argv follows below.
  for (const std::string& name : {std::string("bd-no-such-tool"), dir / "missing", notExecutable, std::string()}) {
    const TConsoleResult result = RunConsoleCapture({{name}, {}, {}});
    EXPECT_EQ(result.Status, TConsoleStatus::NotFound) << name;
    EXPECT_FALSE(result.Error.empty()) << name;
    EXPECT_FALSE(result.Succeeded()) << name;
  }
  EXPECT_EQ(RunConsoleCapture({{}, {}, {}}).Status, TConsoleStatus::NotFound);

  // The tool exists but the folder does not, so the failure comes after the tool is found and gets
  // its own status.
  const TConsoleResult badFolder = RunConsoleCapture({{"true"}, dir / "no-such-folder", {}});
  EXPECT_EQ(badFolder.Status, TConsoleStatus::StartFailed);
  EXPECT_FALSE(badFolder.Error.empty());
}

TEST(ConsoleProcessTest, ToolsRunInTheirFolderWithTheirEnvironmentAndNoInput) {
  test::TTempDir dir;
  ::setenv("BD_CONSOLE_TEST", "ours", 1);
  // The command's own entry must override the value set just above, the extra entry must be added,
  // and fd 0 must point at /dev/null.
  const TConsoleResult result = RunConsoleCapture(
      {{"sh", "-c", "pwd; echo \"$BD_CONSOLE_TEST/$BD_CONSOLE_EXTRA\"; readlink /proc/self/fd/0"},
       dir.Path().string(),
       {"BD_CONSOLE_TEST=theirs", "BD_CONSOLE_EXTRA=added"}});
  ::unsetenv("BD_CONSOLE_TEST");
  ASSERT_TRUE(result.Succeeded()) << result.Output;
  // The tool's pwd is compared with the canonical folder, since the temporary folder's path may
  // pass through links.
  EXPECT_EQ(result.Output, std::filesystem::canonical(dir.Path()).string() + "\ntheirs/added\n/dev/null\n");
}

TEST(ConsoleProcessTest, ToolsInheritNoDescriptorButTheirOutput) {
  test::TTempDir dir;
  const std::string held = dir.WriteFile("held-open", "x");
  const int fd = ::open(held.c_str(), O_RDWR);  // deliberately without close-on-exec
  ASSERT_GE(fd, 0);
  // The shell lists its own open descriptors; the held-open file must not be among them, even
  // though close-on-exec was not set on it.
  const TConsoleResult result = RunConsoleCapture(Shell("for f in /proc/$$/fd/*; do readlink \"$f\"; done; exit 0"));
  ::close(fd);
  ASSERT_TRUE(result.Succeeded()) << result.Output;
  EXPECT_EQ(result.Output.find("held-open"), std::string::npos) << result.Output;
}

TEST(ConsoleProcessTest, ARelativeToolPathIsFoundFromOurFolderNotTheTools) {
  test::TTempDir dir;
  const std::string tool = dir.WriteFile("bin/hello", "#!/bin/sh\necho hello\n");
  ASSERT_EQ(chmod(tool.c_str(), 0755), 0);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  // The tool runs in "/", but "bin/hello" must resolve against our current folder, the temporary
  // one.
  const TConsoleResult result = RunConsoleCapture({{"bin/hello"}, "/", {}});
  std::filesystem::current_path(before);
  ASSERT_TRUE(result.Succeeded()) << result.Error;
  EXPECT_EQ(result.Output, "hello\n");
}

TEST(ConsoleProcessTest, LongOutputReachesTheCallbackWholeAndKeepsItsLastMegabyte) {
  size_t delivered = 0;
  const TConsoleResult result =
      RunConsoleTool({{"seq", "1", "400000"}, {}, {}}, [&](std::string_view chunk) { delivered += chunk.size(); },
                     nullptr);
  ASSERT_TRUE(result.Succeeded());
  size_t expectedSize = 0;
  // seq prints 2688895 bytes in all: 9×2 + 90×3 + 900×4 + 9000×5 + 90000×6 + 300001×7. The
  // callback must see all of them while Output keeps only the last 1048576.
  for (int number = 1; number <= 400000; ++number) expectedSize += std::to_string(number).size() + 1;
  EXPECT_EQ(delivered, expectedSize);
  EXPECT_EQ(result.Output.size(), size_t{1} << 20);
  EXPECT_TRUE(result.Output.ends_with("\n399999\n400000\n"));
}

TEST(ConsoleProcessTest, CancelEndsTheToolAndTheProcessesItStarted) {
  // The shell and its background child ignore SIGTERM: only SIGKILL ends them.
  TJobControl control;
  std::string printed;
  // The callback asks for a stop once the first full line, the background pid, has arrived. Since
  // TERM is ignored, only an escalation to SIGKILL that also reaches the background sleep lets
  // ProcessEnds succeed.
  const TConsoleResult result = RunConsoleTool(
      Shell("trap '' TERM; sleep 60 & echo $!; wait"),
      [&](std::string_view chunk) {
        printed += chunk;
        if (printed.find('\n') != std::string::npos) control.RequestStop();
      },
      &control);
  EXPECT_EQ(result.Status, TConsoleStatus::Cancelled);
  EXPECT_FALSE(result.Succeeded());
  ASSERT_FALSE(printed.empty());
  EXPECT_TRUE(ProcessEnds(FirstNumber(printed)));
}

TEST(ConsoleProcessTest, AToolStoppedBeforeItPrintsAnythingIsCancelled) {
  TJobControl control;
  // The stop is requested before the run starts; the tool must still be started and then end
  // through SIGTERM, giving 128 + 15 = 143.
  control.RequestStop();
  const TConsoleResult result = RunConsoleCapture(Shell("sleep 60"), &control);
  EXPECT_EQ(result.Status, TConsoleStatus::Cancelled);
  EXPECT_EQ(result.ExitCode, 128 + SIGTERM);
}

TEST(ConsoleProcessTest, ABackgroundChildHoldingThePipeDoesNotKeepTheRunWaiting) {
  // The background sleep inherits the write end of the output pipe and keeps it open for 60 s
  // after the shell exits.
  const TConsoleResult result = RunConsoleCapture(Shell("sleep 60 & echo $!"));
  ASSERT_TRUE(result.Succeeded());
  const pid_t background = FirstNumber(result.Output);
  // Returned while the child still runs: the run did not wait for the pipe's end.
  EXPECT_TRUE(ProcessRunning(background));
  // Cleanup, so the background sleep does not outlive the test.
  kill(background, SIGKILL);
}

TEST(ConsoleProcessTest, ExecutablesAreFoundOnPath) {
  // FindExecutable must give an absolute path for a name on PATH. Unknown, empty and
  // non-executable names must give an empty string, and an executable absolute path must come back
  // unchanged.
  const std::string shell = FindExecutable("sh");
  EXPECT_TRUE(shell.starts_with("/") && shell.ends_with("/sh")) << shell;
  EXPECT_EQ(FindExecutable("bd-no-such-tool"), "");
  EXPECT_EQ(FindExecutable(""), "");
  EXPECT_EQ(FindExecutable("/etc/passwd"), "");
  EXPECT_EQ(FindExecutable(shell), shell);
}

}  // namespace
}  // namespace bd
