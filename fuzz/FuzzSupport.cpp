/*
 * Gives the fuzz targets a user interface that does nothing and a scratch file for each input. The
 * scratch folder is made on the first InputFile call and removed when the process exits. Each call
 * overwrites the same file for a given extension, so a path returned earlier holds only the latest
 * input.
 */
#include "FuzzSupport.h"

#include "base/UserInterface.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <unistd.h>

namespace bd::fuzz {
namespace {

// Every call does nothing or declines: Ask answers no, and every dialog returns nothing.
class TSilentInterface final : public TUserInterface {
 public:
  void ShowMessage(std::string_view, std::string_view, TMessageKind) override {}
  bool Ask(std::string_view, std::string_view) override { return false; }
  std::optional<std::string> InputBox(std::string_view, std::string_view, std::string_view) override { return {}; }
  std::vector<std::string> OpenFiles(std::string_view, std::string_view) override { return {}; }
  std::optional<std::string> SelectFolder(std::string_view) override { return {}; }
  std::optional<std::string> SaveFile(std::string_view, std::string_view, std::string_view,
                                      std::string_view) override {
    return {};
  }
};

// One folder per process, so that fuzzers running side by side never share a file;
// removed when the process ends.
class TScratchFolder {
 public:
  TScratchFolder() {
    std::error_code error;
    const std::filesystem::path memory = "/dev/shm";
    // The temporary directory is used where /dev/shm is not a directory. Errors are caught in the
    // error code and never thrown.
    const std::filesystem::path base =
        std::filesystem::is_directory(memory, error) ? memory : std::filesystem::temp_directory_path();
    path_ = base / ("bd-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(path_, error);
  }
  ~TScratchFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

std::string InputFile(std::string_view input, std::string_view extension) {
  static TScratchFolder folder;
  // For ".mp3" this is <base>/bd-fuzz-<pid>/input.mp3, so each extension gets its own file in the
  // folder.
  const std::string path = (folder.Path() / "input").string() + std::string(extension);
  // The truncate flag keeps a shorter input from leaving bytes of the one before. The temporary
  // stream closes at the end of the statement, so the bytes are on disk before the path is
  // returned.
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(input.data(), static_cast<std::streamsize>(input.size()));
  return path;
}

void SilenceUserInterface() {
  // Static, so the pointer given to SetUserInterface stays valid for the whole process.
  static TSilentInterface silent;
  SetUserInterface(&silent);
}

}  // namespace bd::fuzz
