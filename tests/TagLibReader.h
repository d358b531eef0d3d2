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

// A picture as TagLib reads it from a FLAC PICTURE block or a METADATA_BLOCK_PICTURE
// comment.
struct TTagLibPicture {
  int Type = 0;
  std::string MimeType;
  int Width = 0;
  int Height = 0;
  int ColorDepth = 0;
};

// The pictures of a native FLAC file or of the comments of an Ogg file, in order.
std::vector<TTagLibPicture> TagLibPictures(const std::string& path);

}  // namespace bd::test
