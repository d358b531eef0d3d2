/*
 * Spaces out requests that share a key through one process-wide limiter, so every worker that
 * calls WaitTurn with the same key waits its turn. WaitTurn reserves a slot under the mutex and
 * sleeps afterwards outside it. Defer can only move a key's next turn later.
 */
#include "online/RateLimiter.h"

#include <algorithm>
#include <thread>

namespace bd {

TRateLimiter& TRateLimiter::Shared() {
  static TRateLimiter limiter;
  return limiter;
}

// Two callers arriving together with a 334 ms interval get turns now and now+334 ms, and the next
// turn becomes now+668 ms. A key seen for the first time starts at the clock's epoch, so max picks
// now.
bool TRateLimiter::WaitTurn(const std::string& key, std::chrono::milliseconds interval, const TJobControl& control) {
  TClock::time_point turn;
  {
    const std::lock_guard lock(mutex_);
    TClock::time_point& next = nextTurn_[key];
    turn = std::max(TClock::now(), next);
    next = turn + interval;
  }
  // Sleeping outside the lock lets other keys and later callers reserve their turns meanwhile. The
  // reserved slot stays taken even when the wait is stopped.
  return SleepUntil(turn, control);
}

void TRateLimiter::Defer(const std::string& key, TClock::time_point time) {
  const std::lock_guard lock(mutex_);
  TClock::time_point& next = nextTurn_[key];
  // Takes the later of the stored turn and `time`, so a pause never brings a turn forward.
  next = std::max(next, time);
}

bool SleepUntil(TRateLimiter::TClock::time_point time, const TJobControl& control) {
  constexpr auto kStep = std::chrono::milliseconds(5);
  while (!control.StopRequested()) {
    const auto now = TRateLimiter::TClock::now();
    if (now >= time) return true;
    // Sleeps at most 5 ms per step so that a stop request is seen within about that delay.
    std::this_thread::sleep_for(std::min<TRateLimiter::TClock::duration>(kStep, time - now));
  }
  return false;
}

}  // namespace bd
