/*
 * Finds the character set an answer declares and turns its bytes into text. Header values and HTML
 * meta tags are lower-cased and scanned for "charset=" by one shared parser. Two decoders follow
 * different rules. DecodeLookupBody knows a fixed few names. DecodeDeclaredBody asks ICU for a
 * converter of any declared name and falls back to the 8-bit code page.
 */
#include "online/HttpText.h"

#include "base/Text.h"

#include <unicode/ucnv.h>

#include <memory>

namespace bd {
namespace {

// The value after "charset=" in `text`, up to a quote, ";", blank or ">"; empty when none.
std::string CharSetParameter(std::string_view text) {
  const std::string lower = text::LowerAscii(text);
  const size_t key = lower.find("charset=");
  if (key == std::string::npos) return {};
  // 8 is the length of "charset=". For `text/html; charset="Windows-1251"` the leading quote is
  // skipped and the scan stops at the closing quote, giving "windows-1251".
  size_t begin = key + 8;
  while (begin < lower.size() && (lower[begin] == '"' || lower[begin] == '\'' || lower[begin] == ' ')) ++begin;
  size_t end = begin;
  while (end < lower.size() && std::string_view("\"'; >/\t\r\n").find(lower[end]) == std::string_view::npos) ++end;
  return lower.substr(begin, end - begin);
}

bool IsUtf8Name(std::string_view name) { return name == "utf-8" || name == "utf8"; }

// Decodes with the ICU converter of that name; false when ICU does not know it.
bool DecodeWithConverter(std::string_view body, const std::string& charSet, std::string& result) {
  UErrorCode status = U_ZERO_ERROR;
  // The converter is closed by ucnv_close on every return path.
  std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(charSet.c_str(), &status), ucnv_close);
  if (U_FAILURE(status)) return false;
  // If ICU needs more room than this, the call reports a failure and the caller decodes with the
  // code page instead.
  std::u16string utf16(body.size() * 2 + 1, u'\0');
  const int32_t length = ucnv_toUChars(converter.get(), utf16.data(), static_cast<int32_t>(utf16.size()), body.data(),
                                       static_cast<int32_t>(body.size()), &status);
  if (U_FAILURE(status)) return false;
  utf16.resize(static_cast<size_t>(length));
  result = text::FromUtf16(utf16);
  return true;
}

}  // namespace

std::string CharSetOfContentType(std::string_view contentType) { return CharSetParameter(contentType); }

std::string CharSetOfHtmlMeta(std::string_view body) {
  // substr clamps, so a body shorter than 4096 bytes is read whole.
  const std::string head = text::LowerAscii(body.substr(0, 4096));
  // Each meta tag is tried in turn, and the first one carrying a charset wins. A tag such as
  // http-equiv with content "text/html; charset=utf-8" also matches, because the parser searches
  // anywhere inside the tag.
  for (size_t meta = head.find("<meta"); meta != std::string::npos; meta = head.find("<meta", meta + 5)) {
    const size_t end = head.find('>', meta);
    // A tag with no closing ">" runs to the end of the 4 KiB head.
    const std::string_view tag = std::string_view(head).substr(meta, end == std::string::npos ? end : end - meta);
    if (std::string charSet = CharSetParameter(tag); !charSet.empty()) return charSet;
  }
  return {};
}

std::string DecodeLookupBody(std::string_view body, std::string_view charSet) {
  if (body.empty()) return {};
  if (body.size() >= 2 && static_cast<unsigned char>(body[0]) == 0xFF && static_cast<unsigned char>(body[1]) == 0xFE)
    return text::FromUtf16Bytes(body, false);
  // Only the exact name "utf-8" matches here; "utf8" goes to the code page.
  if (charSet == "utf-8") return text::FromUtf16(text::ToUtf16(body));
  if (charSet == "iso-8859-1") return text::FromLatin1(body);
  return text::FromCodePage(body);
}

std::string DecodeDeclaredBody(std::string_view body, std::string_view charSet) {
  const std::string name = text::LowerAscii(charSet);
  // A missing charset is read as UTF-8 only when the whole body is valid UTF-8. Any other body
  // with no charset goes to the code page.
  if (IsUtf8Name(name) || (name.empty() && text::IsValidUtf8(body))) return text::FromUtf16(text::ToUtf16(body));
  std::string decoded;
  // A name ICU does not know, or a conversion it fails, also ends in the code page.
  if (!name.empty() && DecodeWithConverter(body, name, decoded)) return decoded;
  return text::FromCodePage(body);
}

}  // namespace bd
