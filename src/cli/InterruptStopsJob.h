#pragma once
// Ctrl+C (or SIGTERM) during a long job of bdtag cancels its progress, which stops the
// job: the tools end and no partial file stays. The tools run in process groups of
// their own, so the terminal's signal reaches only us.

#include "base/Progress.h"

#include <csignal>

namespace bd::cli {

class TInterruptStopsJob {
 public:
  explicit TInterruptStopsJob(TProgress& progress);
  ~TInterruptStopsJob();
  TInterruptStopsJob(const TInterruptStopsJob&) = delete;
  TInterruptStopsJob& operator=(const TInterruptStopsJob&) = delete;

 private:
  struct sigaction previousInt_ {};
  struct sigaction previousTerm_ {};
};

}  // namespace bd::cli
