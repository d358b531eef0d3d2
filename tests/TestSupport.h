#pragma once
// Helpers shared by the tests: temporary folders and the shared corpus of real files.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bd::test {

// A fresh folder under the system temp folder, removed with everything in it.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  // Writes `bytes` to a file below the folder, creating its parents.
  std::string WriteFile(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

std::string ReadWholeFile(const std::filesystem::path& path);

// The corpus of real audio files, or an empty path when it is absent. Tests that need
// it call GTEST_SKIP when it is empty; with BD_REQUIRE_CORPUS=1 an absent corpus fails.
std::filesystem::path CorpusDir();

}  // namespace bd::test

// Skips the test when the corpus is absent (fails instead where CI requires it).
#define BD_REQUIRE_CORPUS_OR_SKIP()                                                  \
  do {                                                                               \
    if (::bd::test::CorpusDir().empty()) {                                           \
      if (::bd::test::CorpusRequired()) FAIL() << "corpus required but not found";   \
      GTEST_SKIP() << "corpus not found";                                            \
    }                                                                                \
  } while (0)

namespace bd::test {
bool CorpusRequired();
}

namespace bd::test {

struct TCommandResult {
  int ExitCode = -1;  // -1 when the program could not be run or was killed
  std::string Out;
  std::string Err;
};

// Runs a program (no shell) with its output captured; `input` goes to its stdin.
TCommandResult RunProgram(const std::vector<std::string>& argv, const std::string& input = "");

}  // namespace bd::test

namespace bd::test {

// True when `program` can be run from PATH.
bool ToolAvailable(const std::string& program);

// Another process holding a file open for writing, until destroyed.
class TWriterProcess {
 public:
  explicit TWriterProcess(const std::string& path);
  ~TWriterProcess();
  TWriterProcess(const TWriterProcess&) = delete;
  TWriterProcess& operator=(const TWriterProcess&) = delete;
  // False when the child could not open the file.
  bool Holding() const { return holding_; }

 private:
  int pid_ = -1;
  bool holding_ = false;
};

}  // namespace bd::test

// Skips the test when an independent tool is missing (fails instead where CI
// requires every tool, as it installs them).
#define BD_REQUIRE_TOOL_OR_SKIP(program)                                                    \
  do {                                                                                      \
    if (!::bd::test::ToolAvailable(program)) {                                              \
      if (::bd::test::CorpusRequired()) FAIL() << program << " required but not installed"; \
      GTEST_SKIP() << program << " not installed";                                          \
    }                                                                                       \
  } while (0)

namespace bd::test {

// Debian's Python, where python3-mutagen is installed (a python3 earlier on PATH may
// lack it).
inline constexpr const char* kSystemPython = "/usr/bin/python3";
bool MutagenAvailable();

// The MD5 of the decoded audio of the file's first audio stream, as ffmpeg prints it;
// empty when ffmpeg cannot decode the file.
std::string DecodedAudioMD5(const std::string& path);

}  // namespace bd::test

#define BD_REQUIRE_MUTAGEN_OR_SKIP()                                                        \
  do {                                                                                      \
    if (!::bd::test::MutagenAvailable()) {                                                  \
      if (::bd::test::CorpusRequired()) FAIL() << "python3-mutagen required but not installed"; \
      GTEST_SKIP() << "python3-mutagen not installed";                                      \
    }                                                                                       \
  } while (0)

namespace bd::test {

// Lower-case hexadecimal digits of the bytes, as Python's bytes.hex() writes them.
std::string Hex(const std::string& bytes);

}  // namespace bd::test

namespace bd::test {

// Makes every write of this process past `limit` bytes fail with EFBIG, as a full disk
// would, until destroyed.
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(uint64_t limit);
  ~TFileSizeLimit();
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

 private:
  uint64_t savedLimit_ = 0;
  bool lowered_ = false;
};

// The file's inode number, to tell a write in place from a replaced file; 0 when missing.
uint64_t InodeOf(const std::string& path);

}  // namespace bd::test
