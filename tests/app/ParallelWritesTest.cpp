// Writes of different files at once: their results come back in the order given, a
// file's writes take turns, and each is journalled in the batch's journal.

#include "TestSupport.h"
#include "app/ParallelWrites.h"
#include "base/SafeFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

namespace bd {
namespace {

class ParallelWritesTest : public ::testing::Test {
 protected:
  test::TTempDir dir;
  TUndoBatch undo{"сохранение", dir / "journal"};
};

// The first write ends last, once the fourth has ended: the results still come in order.
TEST_F(ParallelWritesTest, ResultsComeBackInTheOrderTheWritesWereGiven) {
  std::promise<void> lastWritten;
  std::shared_future<void> lastWrittenSeen = lastWritten.get_future().share();
  std::vector<std::string> handedBack;
  {
    TParallelWrites writes(undo);
    const auto done = [&](std::string name) {
      return [&handedBack, name](const TWriteResult& result) { handedBack.push_back(name + ":" + result.Reason()); };
    };
    writes.Add(dir / "a", [&] {
      lastWrittenSeen.wait();
      return TWriteResult::Failure("a failed");
    }, done("a"));
    writes.Add(dir / "b", [] { return TWriteResult::Success(); }, done("b"));
    writes.Add(dir / "c", [] { return TWriteResult::Failure("c failed"); }, done("c"));
    writes.Add(dir / "d", [&] {
      lastWritten.set_value();
      return TWriteResult::Success();
    }, done("d"));
    writes.Finish();
  }
  EXPECT_EQ(handedBack, (std::vector<std::string>{"a:a failed", "b:", "c:c failed", "d:"}));
}

// Two names of one file: the second write starts only once the first has ended, and
// WaitFor returns only once the file is written.
TEST_F(ParallelWritesTest, WritesOfOneFileTakeTurns) {
  const std::string file = dir.WriteFile("song.mp3", "old");
  const std::string link = dir / "link.mp3";
  std::filesystem::create_hard_link(file, link);
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  std::atomic<int> written{0};
  const auto write = [&] {
    if (running.fetch_add(1) > 0) overlapped = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    running.fetch_sub(1);
    written.fetch_add(1);
    return TWriteResult::Success();
  };
  int handedBack = 0;
  const auto done = [&](const TWriteResult&) { ++handedBack; };
  TParallelWrites writes(undo);
  writes.Add(file, write, done);
  writes.Add(link, write, done);
  writes.Add(file, write, done);
  writes.WaitFor(link);
  EXPECT_EQ(written.load(), 3);
  EXPECT_EQ(handedBack, 3);
  EXPECT_FALSE(overlapped.load());
}

// The threads of the writes listen to the batch: every change is in its journal.
TEST_F(ParallelWritesTest, ChangesMadeByTheWritesAreJournalled) {
  std::vector<std::string> paths;
  for (int i = 0; i < 20; ++i) paths.push_back(dir.WriteFile("f" + std::to_string(i) + ".mp3", "OLD and the rest"));
  {
    TUndoBatch batch("сохранение", dir / "saves");
    TParallelWrites writes(batch);
    for (const std::string& path : paths)
      writes.Add(path, [path] {
        return ReplaceFileRegions(path, {{0, 3, "NEW"}}).Ok() ? TWriteResult::Success()
                                                              : TWriteResult::Failure("not written");
      }, [](const TWriteResult& result) { EXPECT_TRUE(result) << result.Reason(); });
    writes.Finish();
    EXPECT_FALSE(batch.Failed());
  }
  for (const std::string& path : paths) EXPECT_EQ(test::ReadWholeFile(path), "NEW and the rest");
  const auto batches = ListUndoBatches(dir / "saves");
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].Problem, "");
  EXPECT_EQ(batches[0].FileCount, 20);
}

}  // namespace
}  // namespace bd
