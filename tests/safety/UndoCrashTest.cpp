// bdtag saves a large file and is killed (SIGKILL) at random moments, most of them
// between its journal record and the file's commit. Whatever the moment, the file is
// either as before or as saved, and an undo by another process gives back the file as
// before, whichever of the two it found.

#include "SafetyFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

extern char** environ;

namespace bd {
namespace {

namespace fs = std::filesystem;
using std::chrono::microseconds;
using std::chrono::steady_clock;

struct TCrashCase {
  const char* Name;
  std::vector<std::string> Fields;  // bdtag set's options
};

// A corpus FLAC file with 24 MB of stand-in audio after its own, so that a rewrite
// takes long enough to be killed in the middle.
std::string BigFlac(const test::TTempDir& dir) {
  const std::vector<fs::path> flacs = test::CorpusFilesOf(TSongFormat::Flac);
  std::string bytes = test::ReadWholeFile(flacs.front());
  std::mt19937 random(7);
  for (int i = 0; i < 6 << 20; ++i) {
    const uint32_t word = random();
    bytes.append(reinterpret_cast<const char*>(&word), sizeof word);
  }
  return dir.WriteFile("template.flac", bytes);
}

pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// True once the save has put its journal record on the disk (or `limit` passed).
bool WaitForJournal(const fs::path& folder, steady_clock::duration limit) {
  const auto until = steady_clock::now() + limit;
  while (steady_clock::now() < until) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
      if (entry.path().extension() == ".undo" && entry.file_size(error) > 0) return true;
    std::this_thread::sleep_for(microseconds(50));
  }
  return false;
}

class UndoCrashTest : public ::testing::TestWithParam<TCrashCase> {
 protected:
  void SetUp() override { ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1); }
  void TearDown() override { ::unsetenv("XDG_STATE_HOME"); }

  std::vector<std::string> SetArgs(const std::string& path) const {
    std::vector<std::string> args{BD_BDTAG_PATH, "set"};
    args.insert(args.end(), GetParam().Fields.begin(), GetParam().Fields.end());
    args.push_back(path);
    return args;
  }

  test::TTempDir dir;
};

TEST_P(UndoCrashTest, KilledSaveLeavesTheFileOldOrNewAndUndoGivesTheOld) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  const std::string path = dir / "song.flac";
  const std::string before = test::ReadWholeFile(BigFlac(dir));

  // One save that runs to its end: what a finished save leaves, and how long it takes.
  fs::copy_file(dir / "template.flac", path);
  const auto start = steady_clock::now();
  ASSERT_EQ(test::RunProgram(SetArgs(path)).ExitCode, 0);
  const auto whole = std::chrono::duration_cast<microseconds>(steady_clock::now() - start);
  const std::string saved = test::ReadWholeFile(path);
  ASSERT_NE(saved, before);
  ASSERT_EQ(test::RunProgram({BD_BDTAG_PATH, "undo"}).ExitCode, 0);
  ASSERT_TRUE(test::ReadWholeFile(path) == before);

  std::mt19937 random(GTEST_FLAG_GET(random_seed));
  // Every other kill falls anywhere in the save; the others after its journal record,
  // before or after the commit.
  std::uniform_int_distribution<int64_t> anywhere(0, whole.count() * 11 / 10);
  std::uniform_int_distribution<int64_t> afterRecord(0, whole.count() / 2);
  const fs::path journal = dir / "state/Brevant Durova/undo";
  int foundOld = 0;
  int foundNew = 0;
  int journalledOld = 0;  // killed between the record and the commit
  for (int round = 0; round < 30; ++round) {
    fs::remove(path);
    fs::copy_file(dir / "template.flac", path);
    const pid_t child = Spawn(SetArgs(path));
    ASSERT_GT(child, 0);
    if (round % 2 == 0)
      std::this_thread::sleep_for(microseconds(anywhere(random)));
    else if (WaitForJournal(journal, whole * 3))
      std::this_thread::sleep_for(microseconds(afterRecord(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);

    const std::string found = test::ReadWholeFile(path);
    const bool isOld = found == before;
    ASSERT_TRUE(isOld || found == saved) << "round " << round << ": the file is neither as before nor as saved";
    (isOld ? foundOld : foundNew) += 1;
    const test::TCommandResult undo = test::RunProgram({BD_BDTAG_PATH, "undo"});
    EXPECT_EQ(undo.ExitCode, 0) << "round " << round << ": " << undo.Err;
    if (undo.Out.find("уже как до сохранения") != std::string::npos) ++journalledOld;
    EXPECT_TRUE(test::ReadWholeFile(path) == before) << "round " << round << " (" << (isOld ? "old" : "new")
                                                    << " before the undo): " << undo.Out;
  }
  // Both outcomes came up, or the kills missed the moments that matter.
  std::cout << "[crash] " << GetParam().Name << ": " << foundOld << " kills left the old file (" << journalledOld
            << " of them journalled), " << foundNew << " the new one\n";
  EXPECT_GT(foundOld, 0);
  EXPECT_GT(foundNew, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Saves, UndoCrashTest,
    ::testing::Values(TCrashCase{"InPlace", {"--title", "Новое"}},
                      TCrashCase{"Rebuilt", {"--comment", std::string(40000, 'c')}}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace bd
