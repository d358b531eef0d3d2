/*
 * Runs the interface thread's side of waiting for a long job: a polling loop that keeps events
 * flowing and passes the user's cancel on to the worker.
 */
#include "base/LongJob.h"

#include "base/UserInterface.h"

#include <chrono>
#include <thread>

namespace bd {

void WaitOnInterfaceThread(TJobControl& control, const std::function<bool()>& finished, const TProgress& progress,
                           const std::function<void(const TJobControl&)>& onTick) {
  constexpr auto kPollInterval = std::chrono::milliseconds(10);
  while (!finished()) {
    ProcessMessages();
    if (progress.Stop()) control.RequestStop();
    if (onTick) onTick(control);
    std::this_thread::sleep_for(kPollInterval);
  }
}

}  // namespace bd
