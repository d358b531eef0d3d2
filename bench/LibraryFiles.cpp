/*
 * Walks each given root recursively and collects the regular files whose format FormatOfFile
 * recognises, skipping any entry whose name starts with a dot. The lists from all roots are merged
 * and sorted by full path, and overlapping roots keep their duplicates.
 */
#include "LibraryFiles.h"

#include "model/MetaData.h"

#include <algorithm>
#include <filesystem>

namespace bd::bench {
namespace {

bool IsHidden(const std::filesystem::path& path) { return path.filename().string().starts_with('.'); }

void AddSongFilesUnder(const std::filesystem::path& root, std::vector<std::string>& files) {
  namespace fs = std::filesystem;
  for (auto entry = fs::recursive_directory_iterator(root); entry != fs::recursive_directory_iterator(); ++entry) {
    if (IsHidden(entry->path())) {
      // A hidden folder is skipped whole: its entry is passed over and the iterator is told not to
      // descend into it.
      entry.disable_recursion_pending();
    } else if (entry->is_regular_file() && FormatOfFile(entry->path().string()) != TSongFormat::None) {
      files.push_back(entry->path().string());
    }
  }
}

}  // namespace

std::vector<std::string> SongFilesUnder(const std::vector<std::string>& roots) {
  std::vector<std::string> files;
  for (const std::string& root : roots) AddSongFilesUnder(root, files);
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace bd::bench
