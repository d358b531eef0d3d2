#pragma once
// Text helpers: core strings are UTF-8; this unit converts to and from UTF-16 and the
// one 8-bit code page, and does case mapping, case-insensitive comparison and locale
// ordering through ICU.

#include <string>
#include <string_view>
#include <vector>

namespace bd::text {

// UTF-8 <-> UTF-16. Malformed input is replaced by U+FFFD, never rejected.
std::u16string ToUtf16(std::string_view utf8);
std::string FromUtf16(std::u16string_view utf16);

// UTF-16 held in bytes, as tags store it. Odd trailing bytes are ignored.
std::string FromUtf16Bytes(std::string_view bytes, bool bigEndian);
std::string ToUtf16Bytes(std::string_view utf8, bool bigEndian);

bool IsValidUtf8(std::string_view bytes);

// The byte-order mark that starts the UTF-8 files the program writes.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// How a text file's bytes were decoded.
enum class TTextEncoding { CodePage, Utf8, Utf8Bom, Utf16LE, Utf16BE };
// A text file's bytes as UTF-8: by its byte-order mark; without one, as UTF-8 when the
// bytes are valid UTF-8 beyond ASCII, else in the configured code page.
std::string DecodeTextFile(std::string_view bytes, TTextEncoding* encoding = nullptr);
// Lines ended by CR LF, LF or CR; a final line break adds no empty line.
std::vector<std::string> SplitLines(std::string_view s);
// Number of code points (a "character" of the program).
size_t Length(std::string_view utf8);
// The first `count` code points.
std::string_view Left(std::string_view utf8, size_t count);

// The one 8-bit code page of the program, "windows-1251" unless configured otherwise.
// Accepts ICU converter names, Windows code page numbers ("1252") and kAutoCodePage:
// each 8-bit text is then read in the code page the text repair finds likeliest, and
// text is written in Windows-1251, or Windows-1252 when only that holds it.
inline constexpr std::string_view kAutoCodePage = "auto";
bool SetCodePage(std::string_view name);
const std::string& CodePage();
// 8-bit text of the configured code page -> UTF-8.
std::string FromCodePage(std::string_view bytes);
// UTF-8 -> 8-bit text; characters the code page lacks become "?".
std::string ToCodePage(std::string_view utf8);
// Latin-1, which some formats prescribe regardless of the code page.
std::string FromLatin1(std::string_view bytes);

// Case mapping by full Unicode rules (Cyrillic included).
std::string Lower(std::string_view utf8);
std::string Upper(std::string_view utf8);
// Only "A"-"Z" lowered: for the names of protocols and formats (HTTP headers, HTML
// tags, character sets) and of files on volumes that do not tell case apart.
std::string LowerAscii(std::string_view text);

// Case-insensitive comparison by Unicode case folding: <0, 0, >0.
int CompareNoCase(std::string_view a, std::string_view b);
bool EqualsNoCase(std::string_view a, std::string_view b);
// Case folding, for keys of case-insensitive look-ups: two texts fold to the same
// string exactly when EqualsNoCase holds for them.
std::string FoldCase(std::string_view utf8);

// Ordering by the user's locale with letter case ignored: <0, 0, >0.
int CompareLocale(std::string_view a, std::string_view b);
void SortLocale(std::vector<std::string>& items);

std::string_view Trim(std::string_view s);
// Trims only the end (control characters and the space), as fixed-width tag fields need.
std::string_view TrimRight(std::string_view s);
std::vector<std::string> Split(std::string_view s, char separator);
bool EndsWith(std::string_view s, std::string_view suffix);
void ReplaceAll(std::string& s, std::string_view from, std::string_view to);

}  // namespace bd::text
