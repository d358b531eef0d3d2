/*
 * POSIX helpers for the tests. They provide a self-removing random temp folder and whole-file
 * reads, find the shared corpus from environment variables, run external programs through fork and
 * execvp with their standard streams redirected to files, hold a file open from a child process,
 * and lower the process file-size limit. RunProgram is the base for the Python and ffmpeg probes
 * further down. A gtest listener, appended during static initialisation, moves the process back to
 * its starting folder after every test.
 */
#include "TestSupport.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

namespace bd::test {

TTempDir::TTempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  // create_directory returns false when the name already exists, so a collision just draws another
  // random number and tries again.
  do {
    path_ = base / ("bd-test-" + std::to_string(rd()));
  } while (!std::filesystem::create_directory(path_));
}

TTempDir::~TTempDir() {
  std::error_code ec;
  // Tests may leave folders without permissions behind; give them back first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // The bits are added, not replaced, and every error goes into ec, so the destructor never
    // throws.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

std::string TTempDir::WriteFile(const std::string& name, const std::string& bytes) const {
  auto file = path_ / name;
  // Names such as "music/a.wav" get their parent folders made first. The stream is a temporary, so
  // it is flushed and closed before the path is returned.
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
  return file.string();
}

// A missing file reads as an empty string.
std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::filesystem::path CorpusDir() {
  // A non-empty BD_CORPUS_DIR wins outright. If it names nothing, the result is empty and there is
  // no fallback to the source tree.
  if (const char* dir = std::getenv("BD_CORPUS_DIR"); dir && *dir) return std::filesystem::exists(dir) ? dir : "";
  const char* source = std::getenv("BD_SOURCE_DIR");
  // Otherwise the corpus is looked for in shared/corpus beside the source root. For example, a
  // root of /src/x gives /src/shared/corpus.
  std::filesystem::path root = source && *source ? source : BD_TEST_SOURCE_DIR;
  auto corpus = root.parent_path() / "shared" / "corpus";
  return std::filesystem::is_directory(corpus) ? corpus : std::filesystem::path();
}

bool CorpusRequired() {
  const char* value = std::getenv("BD_REQUIRE_CORPUS");
  // Only the exact text "1" counts; "true" or "yes" do not.
  return value && std::string(value) == "1";
}

}  // namespace bd::test

namespace bd::test {

TCommandResult RunProgram(const std::vector<std::string>& argv, const std::string& input) {
  // Input and output go through files in a private temp folder, so the parent can just wait for
  // the child without draining pipes. The folder and its files are removed when the function
  // returns.
  TTempDir io;
  const std::string in = io.WriteFile("in", input);
  const std::string out = io / "out";
  const std::string err = io / "err";
  TCommandResult result;
  const pid_t child = ::fork();
  if (child == 0) {
    const int inFd = ::open(in.c_str(), O_RDONLY);
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The child exits with 127, the shell's usual code for a command that cannot be run. It does
    // so both when a redirection fails and when execvp fails.
    if (inFd < 0 || outFd < 0 || errFd < 0) ::_exit(127);
    ::dup2(inFd, 0);
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    std::vector<char*> args;
    // execvp wants non-const char*. The pointers stay valid because the caller's argv outlives the
    // call, and execvp looks argv[0] up on PATH.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  // ExitCode stays -1 when fork or waitpid fails or the child died from a signal.
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
  result.Out = ReadWholeFile(out);
  result.Err = ReadWholeFile(err);
  return result;
}

}  // namespace bd::test

namespace bd::test {

bool ToolAvailable(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "");
  // Empty PATH entries are skipped rather than taken as the current folder. Only execute
  // permission is checked.
  for (std::string folder; std::getline(folders, folder, ':');)
    if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

TWriterProcess::TWriterProcess(const std::string& path) {
  int ready[2];
  // The pipe makes the constructor wait until the child has actually tried to open the file.
  if (::pipe(ready) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    // The child sends one byte for success or failure, then sleeps in pause() with the descriptor
    // open until the destructor kills it.
    const char answer = fd >= 0 ? '1' : '0';
    (void)!::write(ready[1], &answer, 1);
    ::pause();
    ::_exit(0);
  }
  char answer = '0';
  // holding_ is true only when fork succeeded and the child answered '1'.
  holding_ = pid_ > 0 && ::read(ready[0], &answer, 1) == 1 && answer == '1';
  ::close(ready[0]);
  ::close(ready[1]);
}

TWriterProcess::~TWriterProcess() {
  // There is nothing to reap when the pipe or fork failed. Otherwise SIGKILL ends the pause and
  // waitpid collects the child.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

}  // namespace bd::test

namespace bd::test {

bool MutagenAvailable() {
  // Function-local static: the Python probe runs once per test program and its result is reused
  // after that.
  static const bool available = RunProgram({kSystemPython, "-c", "import mutagen"}).ExitCode == 0;
  return available;
}

std::string DecodedAudioMD5(const std::string& path) {
  const TCommandResult run = RunProgram({"ffmpeg", "-v", "error", "-i", path, "-map", "0:a:0", "-f", "md5", "-"});
  // The digest is read from ffmpeg's standard output. Any failure gives an empty string rather
  // than partial output.
  return run.ExitCode == 0 ? run.Out : std::string();
}

}  // namespace bd::test

namespace bd::test {

std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const unsigned char c : bytes) {
    // The high nibble comes first: the byte 0xA5 gives "a5".
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

}  // namespace bd::test

namespace bd::test {

TFileSizeLimit::TFileSizeLimit(uint64_t limit) {
  rlimit current{};
  ::getrlimit(RLIMIT_FSIZE, &current);
  // Only the soft limit is changed. The hard limit stays, so the destructor can raise the soft
  // limit back.
  savedLimit_ = current.rlim_cur;
  std::signal(SIGXFSZ, SIG_IGN);  // a failed write, not a killed test
  current.rlim_cur = limit;
  lowered_ = ::setrlimit(RLIMIT_FSIZE, &current) == 0;
  EXPECT_TRUE(lowered_) << "the file size limit could not be lowered";
}

TFileSizeLimit::~TFileSizeLimit() {
  rlimit current{};
  ::getrlimit(RLIMIT_FSIZE, &current);
  current.rlim_cur = savedLimit_;
  ::setrlimit(RLIMIT_FSIZE, &current);
  // The saved limit and the default SIGXFSZ action come back even when lowering had failed.
  std::signal(SIGXFSZ, SIG_DFL);
}

uint64_t InodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace bd::test

namespace {

// Showing a folder makes it the current one, and a test's folders go with the test:
// every test starts where the test program started.
class TRestoreCurrentFolder final : public ::testing::EmptyTestEventListener {
 public:
  TRestoreCurrentFolder() : start_(std::filesystem::current_path()) {}
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::error_code ignored;
    // The error_code overload keeps a vanished start folder from throwing inside a listener.
    std::filesystem::current_path(start_, ignored);
  }

 private:
  std::filesystem::path start_;
};

// Initialising a namespace-scope constant appends the listener once per test program, before main
// runs. gtest takes ownership of the raw pointer.
[[maybe_unused]] const bool kCurrentFolderRestored = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new TRestoreCurrentFolder);
  return true;
}();

}  // namespace
