/*
 * The constructor tries each candidate parent folder in turn and keeps the first folder that
 * mkdtemp makes there. If every candidate fails, the path stays empty and the error holds a
 * message. The destructor removes the folder and everything in it, ignoring any error.
 */
#include "convert/WorkFolder.h"

#include "base/Result.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace bd {
namespace {

bool UsableFolder(const char* folder) {
  return folder != nullptr && folder[0] == '/' && access(folder, W_OK | X_OK) == 0;
}

std::vector<std::string> Candidates() {
  std::vector<std::string> folders;
  for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"})
    if (const char* folder = std::getenv(variable); UsableFolder(folder)) folders.emplace_back(folder);
  folders.emplace_back("/tmp");
  return folders;
}

}  // namespace

TWorkFolder::TWorkFolder() {
  for (const std::string& parent : Candidates()) {
    std::string pattern = parent + "/brevant-durova-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) {
      path_ = std::move(pattern);
      error_.clear();
      return;
    }
    // Each failure overwrites the message, and "/tmp" is always the last candidate, so after a
    // total failure the message is the one from "/tmp".
    error_ = SystemErrorMessage(errno);
  }
}

TWorkFolder::~TWorkFolder() {
  if (path_.empty()) return;
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

}  // namespace bd
