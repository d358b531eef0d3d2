#pragma once
// What TagLib, an independent reader that shows every value of a field, reads from a
// file: its property map, keys in upper case ("TITLE", "COMMENT", "COMMENT:ITUNNORM").

#include <map>
#include <string>
#include <vector>

namespace bd::test {

using TTagLibProperties = std::map<std::string, std::vector<std::string>>;

// Empty when TagLib cannot read the file.
TTagLibProperties TagLibProperties(const std::string& path);

}  // namespace bd::test
