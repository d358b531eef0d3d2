#pragma once
// The lines of a text file that batch operations take one per song.

#include <string>
#include <vector>

namespace bd {

// Decoded by the file's byte-order mark (without one: UTF-8 when valid, else the
// code page). False, with the system's message in `error`, when it cannot be read.
bool LoadTextFileLines(const std::string& path, std::vector<std::string>& lines, std::string& error);

}  // namespace bd
