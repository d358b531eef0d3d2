/*
 * Installs one handler for SIGINT and SIGTERM that only sets a flag, and a process-messages hook
 * that cancels the given progress once the flag is set. The destructor removes the hook and
 * restores both saved handlers.
 */
#include "cli/InterruptStopsJob.h"

#include "base/UserInterface.h"

namespace bd::cli {
namespace {

volatile std::sig_atomic_t interrupted = 0;
extern "C" void NoteJobInterrupt(int) { interrupted = 1; }

}  // namespace

TInterruptStopsJob::TInterruptStopsJob(TProgress& progress) {
  // Cleared so an interrupt from an earlier job does not cancel this one.
  interrupted = 0;
  struct sigaction action {};
  action.sa_handler = NoteJobInterrupt;
  action.sa_flags = SA_RESTART;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, &previousInt_);
  ::sigaction(SIGTERM, &action, &previousTerm_);
  SetProcessMessagesHook([&progress] {
    if (interrupted) progress.Cancel();
  });
}

TInterruptStopsJob::~TInterruptStopsJob() {
  SetProcessMessagesHook(nullptr);
  ::sigaction(SIGINT, &previousInt_, nullptr);
  ::sigaction(SIGTERM, &previousTerm_, nullptr);
}

}  // namespace bd::cli
