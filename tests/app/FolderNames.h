#pragma once
// The names a folder holds, to see what a rename did to it.

#include <filesystem>
#include <set>
#include <string>

namespace bd::test {

inline std::set<std::string> NamesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

}  // namespace bd::test
