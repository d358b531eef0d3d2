#include "TagLibReader.h"

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

namespace bd::test {

TTagLibProperties TagLibProperties(const std::string& path) {
  TTagLibProperties properties;
  const TagLib::FileRef file(path.c_str(), false);
  if (file.isNull() || file.file() == nullptr) return properties;
  for (const auto& [key, values] : file.file()->properties()) {
    std::vector<std::string>& texts = properties[key.to8Bit(true)];
    for (const TagLib::String& value : values) texts.push_back(value.to8Bit(true));
  }
  return properties;
}

}  // namespace bd::test
