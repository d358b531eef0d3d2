#pragma once
// From the bytes of an answer to text: the character set an answer declares, and
// decoding by it.

#include <string>
#include <string_view>

namespace bd {

// The charset parameter of a Content-Type header value, lower-cased; empty when none.
std::string CharSetOfContentType(std::string_view contentType);

// The charset an HTML page declares in its head ("<meta charset=...>" or a meta
// http-equiv content type), lower-cased; empty when none. Reads the first 4 KiB only.
std::string CharSetOfHtmlMeta(std::string_view body);

// The fetch object's decoding: a body starting FF FE is UTF-16LE (the mark kept),
// "utf-8" is UTF-8, "iso-8859-1" maps each byte to its code, anything else (no
// charset included) is the program's 8-bit code page.
std::string DecodeLookupBody(std::string_view body, std::string_view charSet);

// The clients' decoding: by the declared charset when the text converter knows it;
// UTF-8 when none is declared and the bytes are UTF-8, else the 8-bit code page.
std::string DecodeDeclaredBody(std::string_view body, std::string_view charSet);

}  // namespace bd
