#include "base/UrlUtils.h"

namespace bd {
namespace {

// Decided on the byte alone: the C library's isalnum would follow the locale.
bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

}  // namespace

std::string URLEncode(std::string_view bytes) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(bytes.size());
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    if (IsUnreserved(c)) {
      encoded += byte;
    } else {
      encoded += '%';
      encoded += kHexDigits[c >> 4];
      encoded += kHexDigits[c & 0x0F];
    }
  }
  return encoded;
}

std::string URLHost(std::string_view address) {
  constexpr std::string_view kSchemeEnd = "://";
  if (const size_t scheme = address.find(kSchemeEnd); scheme != std::string_view::npos)
    address.remove_prefix(scheme + kSchemeEnd.size());
  return std::string(address.substr(0, address.find('/')));
}

std::string URLClear(std::string_view text) {
  // All ASCII, so no byte of a multi-byte UTF-8 character is ever taken for one.
  constexpr std::string_view kCleared = "!%'()*,-./?\\|";
  std::string cleared;
  cleared.reserve(text.size());
  for (const char c : text)
    if (kCleared.find(c) == std::string_view::npos) cleared += c;
  return cleared;
}

}  // namespace bd
