#pragma once
// The song files under the folders a benchmark is given: the files bdtag lists, hidden
// files and folders left out, in name order so that every reader sees the same list.

#include <string>
#include <vector>

namespace bd::bench {

std::vector<std::string> SongFilesUnder(const std::vector<std::string>& roots);

}  // namespace bd::bench
