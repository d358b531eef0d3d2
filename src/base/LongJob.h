#pragma once
// Work off the interface thread (HTTP requests, child processes, CD reads). The worker
// reports its progress and reads a stop flag; the interface thread waits for it while
// its events keep flowing, passes the user's cancel on and takes the result on its
// own thread once the worker has finished. A worker touches nothing process-wide:
// what it needs it is given, what it makes it returns.

#include "base/Progress.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <utility>

namespace bd {

// What a worker and its waiter share.
class TJobControl {
 public:
  bool StopRequested() const { return stop_.load(); }
  void RequestStop() { stop_.store(true); }
  // `total` 0: the amount of work is not known.
  void SetProgress(int64_t done, int64_t total) {
    done_.store(done);
    total_.store(total);
  }
  int64_t Done() const { return done_.load(); }
  int64_t Total() const { return total_.load(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> done_{0};
  std::atomic<int64_t> total_{0};
};

// Polls every 10 ms until `finished` holds, letting the interface process its events
// between polls; once `progress` is stopped by the user, the worker is asked to stop.
// `onTick`, when given, runs on the interface thread at every poll (to show progress).
void WaitOnInterfaceThread(TJobControl& control, const std::function<bool()>& finished, const TProgress& progress,
                           const std::function<void(const TJobControl&)>& onTick);

// One piece of work on its own thread, started at construction. Destroying a job that
// is still running asks it to stop and waits for it.
template <typename Result>
class TLongJob {
 public:
  using TWork = std::function<Result(TJobControl&)>;

  explicit TLongJob(TWork work)
      : result_(std::async(std::launch::async, [this, work = std::move(work)] { return work(control_); })) {}
  ~TLongJob() { control_.RequestStop(); }
  TLongJob(const TLongJob&) = delete;
  TLongJob& operator=(const TLongJob&) = delete;

  void RequestStop() { control_.RequestStop(); }
  bool Finished() const { return result_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
  const TJobControl& Control() const { return control_; }

  // On the interface thread: the worker's result (or its exception), once it has
  // finished. Call once.
  Result Wait(const TProgress& progress = Progress(), const std::function<void(const TJobControl&)>& onTick = {}) {
    WaitOnInterfaceThread(control_, [this] { return Finished(); }, progress, onTick);
    return result_.get();
  }

 private:
  TJobControl control_;  // before result_: the worker uses it from its first instant
  std::future<Result> result_;
};

}  // namespace bd
