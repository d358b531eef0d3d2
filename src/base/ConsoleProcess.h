#pragma once
// Console tools (encoders, decoders, fingerprinters) run as child processes: an argv
// handed to the system as it is, never through a shell, so no file name can become a
// command. Standard output and error share one pipe, read as it comes; standard input
// is /dev/null, so no tool waits for the terminal. A run blocks until the tool ends:
// call it on a worker thread (base/LongJob.h). Cancelling ends the tool and every
// process it started (they share a process group of their own).

#include "base/LongJob.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

struct TConsoleCommand {
  // Argv[0]: a tool name looked up on PATH, or a path to the program.
  std::vector<std::string> Argv;
  // Where the tool runs; empty: the current folder.
  std::string WorkingFolder;
  // "NAME=value" entries set for the tool on top of this process's environment.
  std::vector<std::string> Environment;
};

enum class TConsoleStatus {
  Finished,     // the tool ran and ended by itself; see ExitCode
  Cancelled,    // the stop flag was raised and the tool was ended
  NotFound,     // no program of that name on PATH, or no such file
  StartFailed,  // the program exists but could not be started
};

struct TConsoleResult {
  TConsoleStatus Status = TConsoleStatus::StartFailed;
  // The tool's exit code; 128 + N when signal N ended it.
  int ExitCode = -1;
  // What the tool printed on both channels, in order (its last megabyte at most).
  std::string Output;
  // Why the tool did not run (NotFound, StartFailed): the system's message.
  std::string Error;

  bool Succeeded() const { return Status == TConsoleStatus::Finished && ExitCode == 0; }
};

// Receives what the tool prints, chunk by chunk, as it arrives (lines may be split).
using TConsoleOutput = std::function<void(std::string_view chunk)>;

// Runs the tool, passing its output to `onOutput` as it comes. `control` may be null;
// once its stop flag is raised the tool's process group gets SIGTERM, and SIGKILL half
// a second later, and the result is Cancelled.
TConsoleResult RunConsoleTool(const TConsoleCommand& command, const TConsoleOutput& onOutput,
                              const TJobControl* control);
// The same without an output callback: the result's Output holds what it printed.
TConsoleResult RunConsoleCapture(const TConsoleCommand& command, const TJobControl* control = nullptr);

// The full path of an executable found on PATH (or `name` itself when it holds a "/"
// and is executable); empty when there is none.
std::string FindExecutable(std::string_view name);

}  // namespace bd
