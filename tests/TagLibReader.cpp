/*
 * Reads a file through TagLib into standard containers, so tests can compare tags and pictures
 * without TagLib types, and every key and value is converted to UTF-8. Pictures come from the
 * file's own list when it is FLAC, or otherwise from its tag when that tag is a Xiph comment.
 */
#include "TagLibReader.h"

#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>
#include <taglib/xiphcomment.h>

namespace bd::test {

TTagLibProperties TagLibProperties(const std::string& path) {
  TTagLibProperties properties;
  // The false argument skips reading audio properties, since only tags are needed.
  const TagLib::FileRef file(path.c_str(), false);
  // A missing or unreadable file yields an empty map rather than an error.
  if (file.isNull() || file.file() == nullptr) return properties;
  for (const auto& [key, values] : file.file()->properties()) {
    std::vector<std::string>& texts = properties[key.to8Bit(true)];
    for (const TagLib::String& value : values) texts.push_back(value.to8Bit(true));
  }
  return properties;
}

std::vector<TTagLibPicture> TagLibPictures(const std::string& path) {
  const TagLib::FileRef file(path.c_str(), false);
  TagLib::List<TagLib::FLAC::Picture*> pictures;
  // FLAC is tried first. Any file that is neither FLAC nor tagged with a Xiph comment gives an
  // empty list.
  if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file.file()))
    pictures = flac->pictureList();
  else if (auto* comments = dynamic_cast<TagLib::Ogg::XiphComment*>(file.tag()))
    pictures = comments->pictureList();
  std::vector<TTagLibPicture> read;
  for (const TagLib::FLAC::Picture* picture : pictures)
    read.push_back({static_cast<int>(picture->type()), picture->mimeType().to8Bit(true), picture->width(),
                    picture->height(), picture->colorDepth()});
  return read;
}

}  // namespace bd::test
