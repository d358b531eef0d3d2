#include "base/ConsoleProcess.h"

#include "base/ProcessStart.h"
#include "base/Result.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bd {
namespace {

constexpr size_t kKeptOutput = size_t{1} << 20;
constexpr int kPollMilliseconds = 50;
constexpr auto kTerminateGrace = std::chrono::milliseconds(500);

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

class TFileDescriptor {
 public:
  explicit TFileDescriptor(int fd = -1) : fd_(fd) {}
  ~TFileDescriptor() { Close(); }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  int Get() const { return fd_; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// argv and environment as the system takes them; the strings stay owned by the caller.
std::vector<char*> CStrings(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (const std::string& text : strings) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

std::string_view EntryName(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// This process's environment with `overrides` replacing or adding entries.
std::vector<std::string> ToolEnvironment(const std::vector<std::string>& overrides) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view name = EntryName(*entry);
    bool overridden = false;
    for (const std::string& override : overrides) overridden = overridden || EntryName(override) == name;
    if (!overridden) entries.emplace_back(*entry);
  }
  entries.insert(entries.end(), overrides.begin(), overrides.end());
  return entries;
}

// A started tool: the leader of its own process group, reaped exactly once. Until it
// is reaped its id cannot be reused, so signalling the group is always safe.
class TChildProcess {
 public:
  explicit TChildProcess(pid_t pid) : pid_(pid) {}
  ~TChildProcess() {
    if (!reaped_) {
      SignalGroup(SIGKILL);
      Reap();
    }
  }
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  void SignalGroup(int signal) const { kill(-pid_, signal); }

  // Whether the tool has ended, leaving it to be reaped.
  bool Ended() const {
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
      if (errno != EINTR) return true;
    }
    return info.si_pid != 0;
  }

  // SIGTERM to the whole group, SIGKILL to whatever is left after a grace period.
  void EndGroup() const {
    SignalGroup(SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kTerminateGrace;
    while (!Ended() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    SignalGroup(SIGKILL);
  }

  // Waits for the tool; its exit code, or 128 + the signal that ended it.
  int Reap() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0) {
      if (errno != EINTR) {
        reaped_ = true;
        return -1;
      }
    }
    reaped_ = true;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
  }

 private:
  pid_t pid_;
  bool reaped_ = false;
};

// Starts `program` with stdin from /dev/null and stdout and stderr on `outputFd`, in
// a process group of its own with default signal handling. 0 or an errno value.
int SpawnTool(const std::string& program, const TConsoleCommand& command, int outputFd, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, outputFd, STDERR_FILENO);
  // Descriptors another thread opened without close-on-exec stay ours.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  if (!command.WorkingFolder.empty())
    posix_spawn_file_actions_addchdir_np(&actions, command.WorkingFolder.c_str());

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t noneBlocked;
  sigemptyset(&noneBlocked);
  posix_spawnattr_setsigmask(&attributes, &noneBlocked);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGCHLD}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigdefault(&attributes, &defaults);

  std::vector<std::string> argv = command.Argv;
  argv[0] = program;
  const std::vector<std::string> environment = ToolEnvironment(command.Environment);
  // posix_spawn returns once the child has closed our descriptors and run the program.
  const std::shared_lock starting(ProcessStartLock());
  const int error = posix_spawn(&pid, program.c_str(), &actions, &attributes, CStrings(argv).data(),
                                CStrings(environment).data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

void KeepOutput(std::string& output, std::string_view chunk) {
  output.append(chunk);
  if (output.size() > 2 * kKeptOutput) output.erase(0, output.size() - kKeptOutput);
}

// Reads the tool's output until the pipe ends (or, when the tool has ended and left a
// process of its own holding the pipe, until it falls silent), or until a stop.
// True when it stopped for the stop flag.
bool PumpOutput(int fd, const TChildProcess& child, const TConsoleOutput& onOutput, const TJobControl* control,
                std::string& output) {
  char buffer[4096];
  bool toolEnded = false;
  for (;;) {
    if (control != nullptr && control->StopRequested()) return true;
    pollfd watched{fd, POLLIN, 0};
    const int ready = poll(&watched, 1, kPollMilliseconds);
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) {
      if (toolEnded) return false;
      toolEnded = child.Ended();
      continue;
    }
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count <= 0) return false;
    const std::string_view chunk(buffer, static_cast<size_t>(count));
    KeepOutput(output, chunk);
    if (onOutput) onOutput(chunk);
  }
}

std::string ProgramPath(const TConsoleCommand& command) {
  if (command.Argv.empty()) return {};
  const std::string found = FindExecutable(command.Argv[0]);
  if (found.empty() || found.front() == '/') return found;
  std::error_code error;
  return std::filesystem::absolute(found, error).string();  // the tool may run elsewhere
}

}  // namespace

std::string FindExecutable(std::string_view name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string_view::npos) {
    const std::string path(name);
    return IsExecutableFile(path) ? path : std::string();
  }
  const char* pathVariable = std::getenv("PATH");
  const std::string_view folders = pathVariable != nullptr ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    const size_t end = folders.find(':', start);
    std::string folder(folders.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/" + std::string(name);
    if (IsExecutableFile(candidate)) return candidate;
    if (end == std::string_view::npos) return {};
    start = end + 1;
  }
}

TConsoleResult RunConsoleTool(const TConsoleCommand& command, const TConsoleOutput& onOutput,
                              const TJobControl* control) {
  TConsoleResult result;
  const std::string program = ProgramPath(command);
  if (program.empty()) {
    result.Status = TConsoleStatus::NotFound;
    result.Error = SystemErrorMessage(ENOENT);
    return result;
  }
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    result.Error = SystemErrorMessage(errno);
    return result;
  }
  TFileDescriptor readEnd(ends[0]);
  TFileDescriptor writeEnd(ends[1]);
  pid_t pid = -1;
  if (const int error = SpawnTool(program, command, writeEnd.Get(), pid); error != 0) {
    result.Error = SystemErrorMessage(error);
    return result;
  }
  writeEnd.Close();  // the pipe ends once every process of the tool has closed it

  TChildProcess child(pid);
  const bool stopped = PumpOutput(readEnd.Get(), child, onOutput, control, result.Output);
  if (stopped) child.EndGroup();
  result.ExitCode = child.Reap();
  result.Status = stopped ? TConsoleStatus::Cancelled : TConsoleStatus::Finished;
  if (result.Output.size() > kKeptOutput) result.Output.erase(0, result.Output.size() - kKeptOutput);
  return result;
}

TConsoleResult RunConsoleCapture(const TConsoleCommand& command, const TJobControl* control) {
  return RunConsoleTool(command, {}, control);
}

}  // namespace bd
