#pragma once
// Base64 with the RFC 4648 alphabet and "=" padding, as tags and web services use it.

#include <string>
#include <string_view>

namespace bd::base64 {

// One line, no line breaks, padded with "=" to a multiple of four characters.
std::string Encode(std::string_view bytes);
// Characters outside the alphabet (line breaks, "=", stray bytes) are skipped, so
// wrapped or unpadded text decodes too; bits that do not fill a byte are dropped.
std::string Decode(std::string_view text);

}  // namespace bd::base64
