/*
 * Helpers shared by tag frame code: case-insensitive ASCII comparison and upper-casing of frame
 * names, and decoding of text with a code-page fallback. A list encoding stores each NAME=value
 * line as a name line and a value line, each ended by CRLF. Other helpers join and split CRLF
 * value lines and split a NAME=value comment at its first equals sign.
 */
#include "formats/TagFrames.h"

#include "base/Text.h"

#include <algorithm>

namespace bd {

namespace {

constexpr std::string_view kLineBreak = "\r\n";

// Only ASCII letters change, so the bytes of multibyte UTF-8 sequences pass through unchanged.
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool FrameNamesMatch(std::string_view a, std::string_view b) {
  // The four-iterator form also needs equal lengths, so a mere prefix does not match.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return UpperAscii(x) == UpperAscii(y); });
}

std::string UpperFrameName(std::string_view name) {
  std::string upper(name);
  std::transform(upper.begin(), upper.end(), upper.begin(), UpperAscii);
  return upper;
}

// Old writers stored 8-bit text where UTF-8 belongs; read through the code page it keeps
// its letters, which replacement characters would lose on the next save.
std::string FrameText(std::string_view bytes) {
  return text::IsValidUtf8(bytes) ? std::string(bytes) : text::FromCodePage(bytes);
}

std::string EncodeFrameList(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    const size_t equals = line.find('=');
    // Lines without '=' are dropped, and only the first '=' splits, so "A=b=c" becomes
    // "A\r\nb=c\r\n".
    if (equals == std::string::npos) continue;
    out.append(line, 0, equals).append(kLineBreak);
    out.append(line, equals + 1).append(kLineBreak);
  }
  return out;
}

std::vector<std::string> DecodeFrameList(std::string_view bytes) {
  std::vector<std::string> lines;
  while (true) {
    const size_t nameEnd = bytes.find(kLineBreak);
    if (nameEnd == std::string_view::npos) break;
    const size_t valueEnd = bytes.find(kLineBreak, nameEnd + kLineBreak.size());
    // A name line without a complete value line after it ends decoding, and its bytes are ignored.
    if (valueEnd == std::string_view::npos) break;
    const size_t valueStart = nameEnd + kLineBreak.size();
    lines.push_back(FrameText(bytes.substr(0, nameEnd)) + "=" +
                    FrameText(bytes.substr(valueStart, valueEnd - valueStart)));
    bytes.remove_prefix(valueEnd + kLineBreak.size());
  }
  return lines;
}

std::string JoinValueLines(const std::vector<std::string>& values) {
  std::string joined;
  for (const std::string& value : values) {
    // Empty values are skipped, so {"a", "", "b"} joins to "a\r\nb".
    if (value.empty()) continue;
    if (!joined.empty()) joined += kLineBreak;
    joined += value;
  }
  return joined;
}

std::vector<std::string> ValueLines(std::string_view text) {
  std::vector<std::string> values;
  while (!text.empty()) {
    const size_t end = std::min(text.find(kLineBreak), text.size());
    // Empty pieces are dropped, so "a\r\n\r\nb" gives a and b.
    if (end > 0) values.emplace_back(text.substr(0, end));
    text.remove_prefix(std::min(end + kLineBreak.size(), text.size()));
  }
  // An empty text still yields one empty value, so the result always has an element.
  if (values.empty()) values.emplace_back();
  return values;
}

bool SplitFrame(std::string_view bytes, std::string_view& name, std::string_view& value) {
  // The '=' is searched only before the first zero byte, so "A\0=b" does not split. The value
  // still runs to the end of the bytes.
  const size_t equals = bytes.substr(0, bytes.find('\0')).find('=');
  if (equals == std::string_view::npos) return false;
  name = bytes.substr(0, equals);
  value = bytes.substr(equals + 1);
  return true;
}

}  // namespace bd
