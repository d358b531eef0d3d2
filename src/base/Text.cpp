/*
 * Converts text between UTF-8, UTF-16, the configured 8-bit code page and Latin-1, and provides
 * case mapping, case-insensitive and locale-ordered comparison through ICU, plus trimming,
 * splitting and text-file decoding. The code page lives in one process-wide state that SetCodePage
 * replaces. Each thread opens its own ICU converter lazily and reopens it whenever the configured
 * converter name has changed. In "auto" mode, reading hands non-ASCII bytes to DecodeUnknown8Bit,
 * and writing tries EncodeAs with Windows-1251 and then Windows-1252 before it falls back to the
 * converter. Locale ordering uses one collator built on first use, and collator ties are broken by
 * CompareNoCase so that the order stays total.
 */
#include "base/Text.h"

#include "base/TextRepair.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <numeric>
#include <utility>

namespace bd::text {
namespace {

// Deleter that lets ConverterPtr close the ICU converter when the pointer is reset or destroyed.
struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// The name member is what CodePage reports, "auto" included; converterName is what ICU actually
// opens. Both start as Windows-1251.
struct CodePageState {
  std::string name = "windows-1251";
  std::string converterName = "windows-1251";  // "auto" writes in the default
};

// A function-local static, so the state exists on first use whatever order the static objects of
// other units are initialized in.
CodePageState& CodePageSlot() {
  static CodePageState state;
  return state;
}

// An ICU converter keeps conversion state, so each thread that reads or writes tags
// (conversion jobs, workers) gets its own, opened for the code page in force.
struct ThreadConverter {
  std::string name;
  ConverterPtr converter;
};

// Returns null when ICU cannot open the name, and SetCodePage relies on that to reject a name. The
// substitution character is set to "?" so that characters the code page lacks come out as "?" on
// output. The status is reset first because ICU calls do nothing when they are handed a failure
// status.
ConverterPtr OpenConverter(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  ConverterPtr converter(ucnv_open(name.c_str(), &status));
  if (U_FAILURE(status)) return nullptr;
  status = U_ZERO_ERROR;
  ucnv_setSubstChars(converter.get(), "?", 1, &status);
  return converter;
}

UConverter* CodePageConverter() {
  thread_local ThreadConverter cached;
  const std::string& name = CodePageSlot().converterName;
  // Compared on every call, so after SetCodePage each thread reopens at its next conversion. A
  // converter that failed to open is retried the next time.
  if (cached.name != name || !cached.converter) {
    cached.converter = OpenConverter(name);
    cached.name = name;
  }
  return cached.converter.get();
}

std::string ToUtf8(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

icu::UnicodeString FromUtf8(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Built once, for the default locale at the first call. If the user's locale cannot be used, the
// root locale is tried. Null results only when both fail, and callers then fall back to
// CompareNoCase.
const icu::Collator* UserCollator() {
  static const std::unique_ptr<icu::Collator> collator = [] {
    // The C/POSIX locale orders by code point with capitals first; such a user gets the
    // language-neutral order instead.
    const icu::Locale& user = icu::Locale::getDefault();
    // An empty language code is handled like the POSIX variant.
    const bool posix = std::string_view(user.getVariant()) == "POSIX" || *user.getLanguage() == '\0';
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(posix ? icu::Locale::getRoot() : user, status));
    if (U_FAILURE(status)) {
      status = U_ZERO_ERROR;
      c.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    // At secondary strength base letters and accents are compared but case is not, so "abc" and
    // "ABC" rank equal here.
    if (c) c->setStrength(icu::Collator::SECONDARY);  // ignore letter case
    return c;
  }();
  return collator.get();
}

}  // namespace

std::u16string ToUtf16(std::string_view utf8) {
  icu::UnicodeString u = FromUtf8(utf8);
  // The UnicodeString's UTF-16 buffer is copied unit for unit into the returned string.
  return std::u16string(reinterpret_cast<const char16_t*>(u.getBuffer()), static_cast<size_t>(u.length()));
}

std::string FromUtf16(std::u16string_view utf16) {
  // A unit gives at most three bytes (a pair four); a lone surrogate becomes U+FFFD.
  constexpr size_t kMaxBytesPerUnit = 3;
  // Beyond this size the buffer length, three bytes per unit, would overflow int32, so the slower
  // ICU path is taken.
  if (utf16.size() > static_cast<size_t>(INT32_MAX) / kMaxBytesPerUnit)
    return ToUtf8(icu::UnicodeString(utf16.data(), static_cast<int32_t>(utf16.size())));
  // The buffer is sized for the worst case. For example, "Abc€" is 4 units, so the buffer holds 12
  // bytes and 6 are used. A surrogate pair is 2 units, gets 6 bytes and needs 4.
  std::string out(utf16.size() * kMaxBytesPerUnit, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, utf16.data(),
                     static_cast<int32_t>(utf16.size()), 0xFFFD, nullptr, &status);
  // On any ICU failure the result is empty rather than partly converted.
  out.resize(U_SUCCESS(status) ? static_cast<size_t>(length) : 0);
  return out;
}

std::string FromUtf16Bytes(std::string_view bytes, bool bigEndian) {
  // Halving drops an odd trailing byte. For the bytes 00 41, big-endian gives 'A' and
  // little-endian gives U+4100.
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    auto hi = static_cast<unsigned char>(bytes[2 * i + (bigEndian ? 0 : 1)]);
    auto lo = static_cast<unsigned char>(bytes[2 * i + (bigEndian ? 1 : 0)]);
    units[i] = static_cast<char16_t>(hi << 8 | lo);
  }
  return FromUtf16(units);
}

// Writes the units without any byte-order mark; the caller adds one if it needs it.
std::string ToUtf16Bytes(std::string_view utf8, bool bigEndian) {
  std::u16string units = ToUtf16(utf8);
  std::string out(units.size() * 2, '\0');
  for (size_t i = 0; i < units.size(); ++i) {
    out[2 * i + (bigEndian ? 0 : 1)] = static_cast<char>(units[i] >> 8);
    out[2 * i + (bigEndian ? 1 : 0)] = static_cast<char>(units[i] & 0xFF);
  }
  return out;
}

bool IsValidUtf8(std::string_view bytes) {
  int32_t i = 0;
  const auto length = static_cast<int32_t>(bytes.size());
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  while (i < length) {
    UChar32 c;
    // U8_NEXT yields a negative value for any ill-formed sequence (truncated, overlong,
    // surrogate), which rejects the whole text. Empty input is valid.
    U8_NEXT(p, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

size_t Length(std::string_view utf8) {
  // Malformed bytes become U+FFFD during conversion and count as characters.
  return static_cast<size_t>(FromUtf8(utf8).countChar32());
}

std::string_view Left(std::string_view utf8, size_t count) {
  const auto length = static_cast<int32_t>(utf8.size());
  int32_t end = 0;
  // U8_FWD_N moves end forward by code points and stops at the end of the text. The count is
  // capped at the byte length because code points never outnumber bytes, which also keeps it
  // within int32. For example, "Привет" is 12 bytes, and a count of 2 gives end 4.
  U8_FWD_N(utf8.data(), end, length, static_cast<int32_t>(std::min<size_t>(count, utf8.size())));
  return utf8.substr(0, static_cast<size_t>(end));
}

bool SetCodePage(std::string_view name) {
  std::string canonical(Trim(name));
  // A name made only of digits becomes a Windows code page, so "1252" becomes "windows-1252".
  if (!canonical.empty() && std::all_of(canonical.begin(), canonical.end(), ::isdigit))
    canonical = "windows-" + canonical;
  // Writing in "auto" keeps the default; reading asks the text repair which code page it was.
  const std::string converterName = canonical == kAutoCodePage ? "windows-1251" : canonical;
  // The name is validated by opening a converter; on failure the previous setting stays untouched.
  if (!OpenConverter(converterName)) return false;
  CodePageState& state = CodePageSlot();
  state.name = canonical;
  state.converterName = converterName;
  return true;
}

const std::string& CodePage() { return CodePageSlot().name; }

// Tried in this order: ASCII passes through unchanged, "auto" asks the text repair, then the
// thread's converter, and Latin-1 when no converter could be opened. ICU substitutes for bytes it
// cannot map.
std::string FromCodePage(std::string_view bytes) {
  if (IsAscii(bytes)) return std::string(bytes);
  if (CodePageSlot().name == kAutoCodePage) return DecodeUnknown8Bit(bytes);
  UConverter* converter = CodePageConverter();
  if (!converter) return FromLatin1(bytes);
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString u(bytes.data(), static_cast<int32_t>(bytes.size()), converter, status);
  return ToUtf8(u);
}

std::string ToCodePage(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  // Text that Windows-1251 cannot hold goes out in Windows-1252 when that holds it;
  // the reading in "auto" tells the two apart again.
  if (CodePageSlot().name == kAutoCodePage) {
    // EncodeAs gives nullopt when a character is missing from that encoding. If neither encoding
    // holds the text, it falls through to the converter, which in "auto" mode is Windows-1251 with
    // "?" for what it lacks.
    for (TEncoding encoding : {TEncoding::Windows1251, TEncoding::Windows1252})
      if (auto bytes = EncodeAs(encoding, utf8)) return *bytes;
  }
  UConverter* converter = CodePageConverter();
  icu::UnicodeString u = FromUtf8(utf8);
  // Without a converter, each UTF-16 unit becomes one "?".
  if (!converter) return std::string(static_cast<size_t>(u.length()), '?');
  UErrorCode status = U_ZERO_ERROR;
  // A preflight call with no buffer returns the needed length and sets an overflow status, which
  // is why the status is reset before the real extraction.
  int32_t needed = u.extract(nullptr, 0, converter, status);
  std::string out(static_cast<size_t>(needed), '\0');
  status = U_ZERO_ERROR;
  u.extract(out.data(), needed, converter, status);
  return out;
}

std::string FromLatin1(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    // Each byte is the code point of the same value, so bytes from 0x80 up take two UTF-8 bytes.
    // For example, 0xE9 becomes C3 A9.
    if (c < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string Lower(std::string_view utf8) {
  icu::UnicodeString u = FromUtf8(utf8);
  // The root locale makes the result independent of the user's language rules, such as the Turkish
  // dotted i.
  return ToUtf8(u.toLower(icu::Locale::getRoot()));
}

std::string Upper(std::string_view utf8) {
  icu::UnicodeString u = FromUtf8(utf8);
  return ToUtf8(u.toUpper(icu::Locale::getRoot()));
}

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

int CompareNoCase(std::string_view a, std::string_view b) {
  // The ASCII fast path lowers bytes itself. When one text is a prefix of the other, the shorter
  // ranks first, so "ab" < "abc". Other texts go through full Unicode case folding. Results are
  // normalized to -1, 0 or 1.
  if (IsAscii(a) && IsAscii(b)) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      int ca = std::tolower(static_cast<unsigned char>(a[i]));
      int cb = std::tolower(static_cast<unsigned char>(b[i]));
      if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  }
  int r = FromUtf8(a).caseCompare(FromUtf8(b), U_FOLD_CASE_DEFAULT);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return CompareNoCase(a, b) == 0; }

std::string FoldCase(std::string_view utf8) {
  // Lowering ASCII gives the same result as full case folding, which keeps FoldCase consistent
  // with CompareNoCase.
  if (IsAscii(utf8)) {
    std::string out(utf8);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  }
  icu::UnicodeString u = FromUtf8(utf8);
  return ToUtf8(u.foldCase(U_FOLD_CASE_DEFAULT));
}

int CompareLocale(std::string_view a, std::string_view b) {
  const icu::Collator* collator = UserCollator();
  if (!collator) return CompareNoCase(a, b);
  UErrorCode status = U_ZERO_ERROR;
  UCollationResult r = collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                             icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
  // Equal collation ranks are resolved by case folding, so 0 is returned only for names that fold
  // alike.
  if (r == UCOL_EQUAL) return CompareNoCase(a, b);  // keep a total order for equal-ranking names
  return r == UCOL_LESS ? -1 : 1;
}

// Sorts indices and then moves the strings into their new order. The comparator mirrors
// CompareLocale: collation first, then CompareNoCase. stable_sort keeps the input order of names
// that are still equal.
void SortLocale(std::vector<std::string>& items) {
  const icu::Collator* collator = UserCollator();
  if (!collator) {
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return CompareNoCase(a, b) < 0; });
    return;
  }
  // Each name is converted once and compared from where it differs: a full sort key per
  // name costs three times as much in folders of a dozen songs, and no less at 100,000.
  std::vector<icu::UnicodeString> texts;
  texts.reserve(items.size());
  for (const std::string& item : items) texts.push_back(FromUtf8(item));
  std::vector<size_t> order(items.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = collator->compare(texts[a], texts[b], status);
    if (result != UCOL_EQUAL) return result == UCOL_LESS;
    return CompareNoCase(items[a], items[b]) < 0;
  });
  std::vector<std::string> sorted;
  sorted.reserve(items.size());
  // iota gave each index exactly once, so each string is moved exactly once.
  for (const size_t index : order) sorted.push_back(std::move(items[index]));
  items = std::move(sorted);
}

namespace {
// Blanks are every control character and the space, as path and field input treats them.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }
}  // namespace

// Only bytes up to 0x20 are trimmed. UTF-8 lead and continuation bytes are 0x80 or above, so
// multibyte characters are never cut.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return TrimRight(s);
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::vector<std::string> Split(std::string_view s, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Each separator closes a part, so "a,,b" gives {"a","","b"}, a trailing separator adds an empty
  // last part, and empty input gives {""}.
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == separator) {
      parts.emplace_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

std::string DecodeTextFile(std::string_view bytes, TTextEncoding* encoding) {
  constexpr std::string_view kUtf16LEMark = "\xFF\xFE";
  constexpr std::string_view kUtf16BEMark = "\xFE\xFF";
  TTextEncoding found = TTextEncoding::CodePage;
  std::string decoded;
  // The UTF-8 mark is checked before the UTF-16 ones. The round trip through UTF-16 replaces
  // malformed sequences with U+FFFD.
  if (bytes.starts_with(kUtf8Bom)) {
    found = TTextEncoding::Utf8Bom;
    decoded = FromUtf16(ToUtf16(bytes.substr(kUtf8Bom.size())));
  } else if (bytes.starts_with(kUtf16LEMark) || bytes.starts_with(kUtf16BEMark)) {
    const bool bigEndian = bytes.starts_with(kUtf16BEMark);
    found = bigEndian ? TTextEncoding::Utf16BE : TTextEncoding::Utf16LE;
    decoded = FromUtf16Bytes(bytes.substr(2), bigEndian);
  } else {
    // 8-bit text with letters beyond ASCII is hardly ever valid UTF-8 by chance.
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; });
    // Pure ASCII text goes to FromCodePage, which returns it unchanged, and it is reported as
    // CodePage.
    if (!ascii && IsValidUtf8(bytes)) {
      found = TTextEncoding::Utf8;
      decoded = std::string(bytes);
    } else {
      decoded = FromCodePage(bytes);
    }
  }
  if (encoding) *encoding = found;
  return decoded;
}

std::vector<std::string> SplitLines(std::string_view s) {
  std::vector<std::string> lines;
  size_t start = 0;
  // CR LF counts as one break, so "a\r\nb\n" gives {"a","b"} and "a\n\nb" gives {"a","","b"}.
  // Empty input gives no lines.
  while (start < s.size()) {
    const size_t end = s.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(s.substr(start));
      break;
    }
    lines.emplace_back(s.substr(start, end - start));
    start = end + (s.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Built anew rather than in place, where each replacement of another length would move
// the rest of the text.
void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  // An empty pattern would match everywhere, so the text is left unchanged. When there is no
  // match, no copy is built.
  if (from.empty()) return;
  size_t match = s.find(from);
  if (match == std::string::npos) return;
  std::string replaced;
  replaced.reserve(s.size());
  size_t start = 0;
  // The search resumes after each match, so matches never overlap and inserted text is never
  // rescanned. For example, replacing "aa" with "b" in "aaa" gives "ba".
  for (; match != std::string::npos; match = s.find(from, start)) {
    replaced.append(s, start, match - start).append(to);
    start = match + from.size();
  }
  replaced.append(s, start);
  s = std::move(replaced);
}

}  // namespace bd::text
