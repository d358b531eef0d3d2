#pragma once
// Keeps the requests to one service to its published rate, across every client and
// worker of the process: the one piece of state the fetch workers share.

#include "base/LongJob.h"

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace bd {

class TRateLimiter {
 public:
  using TClock = std::chrono::steady_clock;

  // The process's limiter.
  static TRateLimiter& Shared();

  // Waits for the next free turn of `key` and takes it; turns are `interval` apart.
  // False, at once, when the job is asked to stop during the wait.
  bool WaitTurn(const std::string& key, std::chrono::milliseconds interval, const TJobControl& control);
  // No turn of `key` before `time` (a server asked for a pause).
  void Defer(const std::string& key, TClock::time_point time);

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, TClock::time_point> nextTurn_;
};

// Sleeps until `time` in short steps; false, at once, when the job is asked to stop.
bool SleepUntil(TRateLimiter::TClock::time_point time, const TJobControl& control);

}  // namespace bd
