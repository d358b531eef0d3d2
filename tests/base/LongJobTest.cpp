/*
 * Tests TLongJob, which runs a function on a worker thread. Its Wait on the calling thread keeps
 * calling the ProcessMessages hook, passes progress to a callback and returns the worker's result.
 * Wait also rethrows the worker's exception and turns a cancel on TProgress into a stop request
 * the worker sees through its TJobControl. Destroying a job that was never waited for must still
 * request a stop and join the worker.
 */
#include "base/LongJob.h"
#include "base/UserInterface.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace bd {
namespace {

// Installs a ProcessMessages hook for one test: the interface "events" of the waiter.
class TMessagesHook {
 public:
  explicit TMessagesHook(std::function<void()> hook) { SetProcessMessagesHook(std::move(hook)); }
  // Empties the hook so later tests never call a lambda whose captures died with this test's
  // frame.
  ~TMessagesHook() { SetProcessMessagesHook({}); }
};

TEST(LongJobTest, ResultReachesTheWaitingThreadWhileItsEventsFlow) {
  TProgress progress;
  progress.Init();
  int pumped = 0;
  const TMessagesHook hook([&] { ++pumped; });
  const auto interfaceThread = std::this_thread::get_id();
  // The worker goes on only once the waiter has shown its first half.
  std::atomic<bool> halfShown = false;
  // The worker blocks between its two progress steps until the waiter has reported Done 1 of 2, so
  // the test hangs unless Wait forwards progress while the worker runs.
  TLongJob<std::thread::id> job([&](TJobControl& control) {
    control.SetProgress(1, 2);
    while (!halfShown) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    control.SetProgress(2, 2);
    return std::this_thread::get_id();
  });
  const std::thread::id worker = job.Wait(progress, [&](const TJobControl& control) {
    if (control.Done() == 1 && control.Total() == 2) halfShown = true;
  });
  EXPECT_NE(worker, interfaceThread);
  EXPECT_GT(pumped, 0);
  EXPECT_EQ(job.Control().Done(), 2);
}

TEST(LongJobTest, TheUsersCancelStopsTheWorker) {
  TProgress progress;
  progress.Init();
  // Every pumped event cancels, so Wait must turn the user's cancel into StopRequested; rounds may
  // be 0 if the stop comes first.
  const TMessagesHook hook([&] { progress.Cancel(); });
  TLongJob<int> job([](TJobControl& control) {
    int rounds = 0;
    while (!control.StopRequested()) {
      ++rounds;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return rounds;
  });
  EXPECT_GE(job.Wait(progress), 0);
  EXPECT_TRUE(job.Control().StopRequested());
}

TEST(LongJobTest, AWorkersExceptionIsRethrownToTheWaiter) {
  TProgress progress;
  TLongJob<int> job([](TJobControl&) -> int { throw std::runtime_error("no answer"); });
  EXPECT_THROW(job.Wait(progress), std::runtime_error);
}

TEST(LongJobTest, DestroyingARunningJobStopsAndJoinsIt) {
  std::atomic<bool> returned = false;
  {
    // Leaving the block destroys the job without Wait; the loop ends only if the destructor
    // requests a stop, and returned reads true only if the destructor joined the worker first.
    TLongJob<int> job([&](TJobControl& control) {
      while (!control.StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      returned = true;
      return 0;
    });
  }
  EXPECT_TRUE(returned);
}

}  // namespace
}  // namespace bd
