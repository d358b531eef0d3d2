/*
 * Guesses which encoding stored text really came from after it was decoded wrongly, by scoring
 * candidate texts with a cost in bits and comparing readings. Characters are classified against
 * Latin and Cyrillic alphabets built from tables. TCostCounter walks code points, adding fixed
 * penalties and per-language letter-pair costs, and keeps the cheapest language of each script.
 * RepairCandidates turns the text as read back into the bytes of each reading code page, decodes
 * those bytes as each possible original, keeps the plausible new results and sorts them by gain.
 * ProposeRepair takes the best candidate when its gain is large enough, and DecodeUnknown8Bit
 * applies it to the "auto" code page.
 */
#include "base/TextRepair.h"

#include "base/TextRepairTables.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

namespace bd::text {
namespace {

using repair::TScript;

// --- Encodings ---

const char16_t* HighHalf(TEncoding encoding) {
  // Gives the 128 characters of bytes 0x80–0xFF. Latin-1 and UTF-8 get null: Latin-1 bytes are
  // their own code points, and UTF-8 is not decoded byte by byte.
  switch (encoding) {
    case TEncoding::Windows1251: return repair::kWindows1251High;
    case TEncoding::Koi8R: return repair::kKoi8RHigh;
    case TEncoding::Cp866: return repair::kCp866High;
    case TEncoding::Iso8859_5: return repair::kIso8859_5High;
    case TEncoding::MacCyrillic: return repair::kMacCyrillicHigh;
    case TEncoding::Windows1252: return repair::kWindows1252High;
    case TEncoding::Latin1:
    case TEncoding::Utf8: break;
  }
  return nullptr;
}

char32_t ByteToChar(const char16_t* high, unsigned char byte) {
  // Bytes below 0x80 are ASCII in every single-byte encoding handled here.
  if (byte < 0x80) return byte;
  return high ? high[byte - 0x80] : byte;
}

using TReverseTable = std::unordered_map<char32_t, char>;

const TReverseTable& ReverseTable(TEncoding encoding) {
  // Built once for the enumeration values 0 to 7, and indexed by the encoding's numeric value.
  // emplace keeps the first byte when two bytes map to the same code point.
  static const std::array<TReverseTable, 8> tables = [] {
    std::array<TReverseTable, 8> built;
    for (size_t e = 0; e < built.size(); ++e) {
      const char16_t* high = HighHalf(static_cast<TEncoding>(e));
      for (int byte = 0x80; byte < 0x100; ++byte)
        built[e].emplace(ByteToChar(high, static_cast<unsigned char>(byte)), static_cast<char>(byte));
    }
    return built;
  }();
  return tables[static_cast<size_t>(encoding)];
}

void AppendUtf8(std::string& out, char32_t c) {
  char buffer[4];
  int32_t length = 0;
  UBool error = false;
  // U8_APPEND reports an error for surrogates and values above U+10FFFF, and such code points are
  // dropped.
  U8_APPEND(reinterpret_cast<uint8_t*>(buffer), length, 4, static_cast<UChar32>(c), error);
  if (!error) out.append(buffer, static_cast<size_t>(length));
}

// Code points of UTF-8 text; nullopt when it is not valid UTF-8.
std::optional<std::u32string> CodePoints(std::string_view utf8) {
  std::u32string out;
  // Reserving the byte count is enough, since each code point takes at least one byte.
  out.reserve(utf8.size());
  const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto length = static_cast<int32_t>(utf8.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(p, i, length, c);
    if (c < 0) return std::nullopt;
    out += static_cast<char32_t>(c);
  }
  return out;
}

std::string ToUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char32_t c : text) AppendUtf8(out, c);
  return out;
}

bool HasHighBytes(std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// --- Characters ---

enum class TCharKind { Letter, ForeignLetter, Separator, Odd, BoxDrawing, Control };

struct TCharInfo {
  // The defaults describe a separator, so Classify returns an untouched TCharInfo for separators.
  TCharKind Kind = TCharKind::Separator;
  TScript Script = TScript::Latin;
  int Symbol = 0;  // in the script's alphabet, from 1
  bool Upper = false;
};

// Lower case of the letters of the two alphabets; other characters stay.
char32_t LowerLetter(char32_t c) {
  // Lowers A–Z and À–Þ except ×. Cyrillic А–Я shifts by 0x20, and Ѐ–Џ by 0x50 (Ё 0x401 becomes ё
  // 0x451). Œ, Š, Ž and Ґ have their lower case at the next code point, and Ÿ maps to ÿ.
  if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  switch (c) {
    case 0x152: case 0x160: case 0x17D: case 0x490: return c + 1;
    case 0x178: return 0xFF;
    default: return c;
  }
}

class TAlphabets {
 public:
  // Latin is filled first, so a letter listed in both tables keeps its Latin entry.
  TAlphabets() {
    Fill(repair::kLatinLetters, TScript::Latin);
    Fill(repair::kCyrillicLetters, TScript::Cyrillic);
  }
  // The script and symbol of a lower-case letter, if it is one of the alphabets.
  const std::pair<TScript, int>* Find(char32_t lower) const {
    auto it = symbols_.find(lower);
    return it == symbols_.end() ? nullptr : &it->second;
  }
  int Size(TScript script) const { return script == TScript::Latin ? latinSize_ : cyrillicSize_; }

 private:
  void Fill(const char32_t* letters, TScript script) {
    int count = 0;
    // Letters are numbered from 1 in table order up to the zero terminator. The size is count + 1,
    // so symbol 0 can mark a word boundary and the pair table is size × size.
    for (const char32_t* p = letters; *p; ++p) symbols_.emplace(*p, std::pair{script, ++count});
    (script == TScript::Latin ? latinSize_ : cyrillicSize_) = count + 1;
  }
  std::unordered_map<char32_t, std::pair<TScript, int>> symbols_;
  int latinSize_ = 0;
  int cyrillicSize_ = 0;
};

const TAlphabets& Alphabets() {
  static const TAlphabets alphabets;
  return alphabets;
}

bool IsApostrophe(char32_t c) { return c == U'\'' || c == 0x2019 || c == 0x02BC; }

// Signs that stand apart or after a word, never right before one: the number sign,
// dashes, the ellipsis, closing quotes. Other code pages have capital letters there.
bool IsNeverBeforeWord(char32_t c) {
  switch (c) {
    case 0x2116: case 0xA9: case 0xAE: case 0x2013: case 0x2014: case 0x2026: case 0x201A: case 0xBB: case 0x201D:
    case 0x2022:
      return true;
    default:
      return false;
  }
}

// Box drawing and block elements: pictures of DOS screens, never text of a tag.
bool IsBoxDrawing(char32_t c) { return c >= 0x2500 && c <= 0x259F; }

// Punctuation that titles use in every language the repair knows.
bool IsCommonPunctuation(char32_t c) {
  // Every ASCII character counts here. Classify has already taken ASCII letters and controls
  // before this check.
  if (c < 0x80) return true;
  switch (c) {
    case 0xAB: case 0xBB: case 0xA9: case 0xAE: case 0x2013: case 0x2014: case 0x2018: case 0x2019:
    case 0x201A: case 0x201C: case 0x201D: case 0x201E: case 0x2026: case 0x2116:
      return true;
    default:
      return false;
  }
}

TCharInfo Classify(char32_t c) {
  TCharInfo info;
  // Classification order matters. Line breaks and tabs are separators before the control check.
  // Letters are matched before U+00A0, box drawing, punctuation, digits and spaces. Anything left
  // is a foreign letter if ICU calls it alphabetic, otherwise an odd symbol. For example, 'Ж' is
  // an upper-case Cyrillic letter, '中' is a foreign letter and '§' is odd.
  if (c == U'\r' || c == U'\n' || c == U'\t') return info;
  if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xFFFD) {
    info.Kind = TCharKind::Control;
    return info;
  }
  const char32_t lower = LowerLetter(c);
  // Apostrophes are never letters here; Take decides about an apostrophe inside a word.
  if (const auto* found = Alphabets().Find(lower); found && !IsApostrophe(c)) {
    info.Kind = TCharKind::Letter;
    info.Script = found->first;
    info.Symbol = found->second;
    info.Upper = lower != c;
    return info;
  }
  if (c == 0xA0) {  // a no-break space in a tag is a letter of another code page
    info.Kind = TCharKind::Odd;
    return info;
  }
  if (IsBoxDrawing(c)) {
    info.Kind = TCharKind::BoxDrawing;
    return info;
  }
  if (IsCommonPunctuation(c) || u_isdigit(static_cast<UChar32>(c)) || u_isspace(static_cast<UChar32>(c)))
    return info;
  info.Kind = u_isalpha(static_cast<UChar32>(c)) ? TCharKind::ForeignLetter : TCharKind::Odd;
  return info;
}

// --- Costs ---

// Bits; letter pairs cost what the language tables say.
constexpr double kForeignLetterCost = 16;
constexpr double kOddSymbolCost = 14;
constexpr double kBoxDrawingCost = 24;
constexpr double kSignBeforeWordCost = 10;
constexpr double kUnpairedQuoteCost = 10;
constexpr double kControlCost = 20;
constexpr double kMixedScriptWordCost = 20;
constexpr double kCaseFlipCost = 8;
constexpr double kScriptSwitchCost = 8;

// Meant for one Count per object, and CostOf builds a fresh counter for each text.
class TCostCounter {
 public:
  explicit TCostCounter(std::u32string_view text)
      : text_(text), perLanguage_(static_cast<size_t>(repair::kLanguageCount), 0.0) {}

  double Count() {
    for (size_t i = 0; i < text_.size(); ++i) Take(i);
    EndWord();
    // Count is the sum of the penalties plus, for each script seen, the cheapest language's pair
    // total divided by 4, because pair costs are in quarter bits. For example, 10 bits of
    // penalties and a Cyrillic best of 80 give 30 bits. Any quote still open or closed without its
    // opener costs kUnpairedQuoteCost.
    penalties_ += kUnpairedQuoteCost * (openGuillemets_ + openLowQuotes_ + openQuotes_ + unpairedQuotes_);
    double best[2] = {0, 0};
    for (int script = 0; script < 2; ++script) {
      if (!seen_[script]) continue;
      best[script] = HUGE_VAL;
      for (int l = 0; l < repair::kLanguageCount; ++l)
        if (static_cast<int>(repair::kLanguages[l].Script) == script) best[script] = std::min(best[script], perLanguage_[static_cast<size_t>(l)]);
    }
    return penalties_ + (best[0] + best[1]) / 4.0;
  }

 private:
  void Take(size_t i) {
    const char32_t c = text_[i];
    TCharInfo info = Classify(c);
    // An apostrophe between letters of the current word's script is scored as symbol Size − 1, the
    // last number of that alphabet, so it does not break the word.
    if (IsApostrophe(c) && inWord_ && i + 1 < text_.size()) {
      const TCharInfo next = Classify(text_[i + 1]);
      if (next.Kind == TCharKind::Letter && next.Script == script_) {
        info = {TCharKind::Letter, script_, Alphabets().Size(script_) - 1, false};
      }
    }
    switch (info.Kind) {
      case TCharKind::Letter: return TakeLetter(info);
      case TCharKind::ForeignLetter: penalties_ += kForeignLetterCost; break;
      case TCharKind::Odd: penalties_ += kOddSymbolCost; break;
      case TCharKind::BoxDrawing: penalties_ += kBoxDrawingCost; break;
      case TCharKind::Control: penalties_ += kControlCost; break;
      case TCharKind::Separator:
        // The penalty applies only when a letter of either script follows directly.
        if (IsNeverBeforeWord(c) && i + 1 < text_.size() && Classify(text_[i + 1]).Kind == TCharKind::Letter)
          penalties_ += kSignBeforeWordCost;
        CountQuote(c);
        break;
    }
    // Letters return before this line, and every other character ends the current word after its
    // penalty.
    EndWord();
  }

  void TakeLetter(const TCharInfo& info) {
    // A letter of the other script inside a word costs kMixedScriptWordCost and starts a new word.
    // A script change between words costs kScriptSwitchCost.
    if (inWord_ && info.Script != script_) {
      penalties_ += kMixedScriptWordCost;
      EndWord();
    }
    if (!inWord_) {
      if (anyWord_ && lastWordScript_ != info.Script) penalties_ += kScriptSwitchCost;
      inWord_ = true;
      anyWord_ = true;
      script_ = info.Script;
      lastWordScript_ = info.Script;
      seen_[static_cast<int>(script_)] = true;
      // Each word starts from symbol 0, so its first letter is scored as a word start.
      previous_ = 0;
      previousLower_ = false;
    }
    // Only upper after lower inside a word is charged: "aB" costs 8, "Ab" costs nothing.
    if (info.Upper && previousLower_) penalties_ += kCaseFlipCost;
    AddPair(previous_, info.Symbol);
    previous_ = info.Symbol;
    previousLower_ = !info.Upper;
  }

  // Quotes come in pairs: « », “ ”, and „ with “ or ”.
  void CountQuote(char32_t c) {
    // » closes «. “ closes an open „, otherwise it opens a pair of its own. ” closes an open “
    // first, then „. Closers with nothing open count as unpaired.
    switch (c) {
      case 0xAB: ++openGuillemets_; break;
      case 0xBB: Close(openGuillemets_); break;
      case 0x201E: ++openLowQuotes_; break;
      case 0x201C:
        if (openLowQuotes_ > 0)
          --openLowQuotes_;
        else
          ++openQuotes_;
        break;
      case 0x201D:
        if (openQuotes_ > 0)
          --openQuotes_;
        else
          Close(openLowQuotes_);
        break;
      default: break;
    }
  }

  void Close(int& open) {
    if (open > 0)
      --open;
    else
      ++unpairedQuotes_;
  }

  void EndWord() {
    if (!inWord_) return;
    // The pair of the last symbol and 0 scores how the word ends.
    AddPair(previous_, 0);
    inWord_ = false;
  }

  // Only languages of the current word's script accumulate, from row `from`, column `to` of each
  // language's table.
  void AddPair(int from, int to) {
    const int size = Alphabets().Size(script_);
    for (int l = 0; l < repair::kLanguageCount; ++l) {
      if (repair::kLanguages[l].Script != script_) continue;
      perLanguage_[static_cast<size_t>(l)] += repair::kLanguages[l].PairCosts[from * size + to];
    }
  }

  std::u32string_view text_;
  std::vector<double> perLanguage_;  // quarter bits of the letter pairs, by language
  double penalties_ = 0;
  int openGuillemets_ = 0;
  int openLowQuotes_ = 0;
  int openQuotes_ = 0;
  int unpairedQuotes_ = 0;
  // Indexed by the script's numeric value, 0 or 1, matching the two-script loop in Count.
  bool seen_[2] = {false, false};
  bool inWord_ = false;
  bool anyWord_ = false;
  TScript script_ = TScript::Latin;
  TScript lastWordScript_ = TScript::Latin;
  int previous_ = 0;
  bool previousLower_ = false;
};

double CostOf(std::u32string_view text) { return TCostCounter(text).Count(); }

// --- Candidates ---

// Text of no encoding tried (GBK, say) decodes to letters in every one of them; the
// best of such readings is no text either, and never replaces what was read.
constexpr double kPlausibleBitsPerChar = 6.5;
constexpr double kPlausibleAllowance = 8;
// For example, 10 characters may cost up to 73 bits.
bool Plausible(double cost, size_t length) {
  return cost <= kPlausibleBitsPerChar * static_cast<double>(length) + kPlausibleAllowance;
}

// The stored texts a reading in Windows-1251, Latin-1 or Windows-1252 may have damaged,
// besides the reading code page.
constexpr TEncoding kReadings[] = {TEncoding::Windows1251, TEncoding::Latin1, TEncoding::Windows1252};
// What the stored bytes may really have been, in order of preference on a tie.
constexpr TEncoding kOriginals[] = {TEncoding::Utf8,        TEncoding::Windows1251, TEncoding::Koi8R,
                                    TEncoding::Cp866,       TEncoding::Iso8859_5,   TEncoding::MacCyrillic,
                                    TEncoding::Windows1252};

// The wrong readings that programs saved as Unicode often enough to be looked for:
// UTF-8 read as Windows-1251 or Latin-1, Windows-1251 read as Latin-1.
bool SavedAsUnicodeOften(TEncoding reading, TEncoding original) {
  // Any reading may have hidden UTF-8, but Windows-1251 only counts when it was read in another
  // code page.
  if (original == TEncoding::Utf8) return true;
  return original == TEncoding::Windows1251 && reading != TEncoding::Windows1251;
}

// Gives nullopt as soon as a non-ASCII code point is missing from the encoding. UTF-8 always
// yields a result.
std::optional<std::string> EncodeCodePoints(TEncoding encoding, std::u32string_view text) {
  if (encoding == TEncoding::Utf8) return ToUtf8(text);
  const TReverseTable& reverse = ReverseTable(encoding);
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    auto it = reverse.find(c);
    if (it == reverse.end()) return std::nullopt;
    out += it->second;
  }
  return out;
}

// Single-byte decoding gives one code point per byte and always yields a value; only UTF-8 can
// give nullopt.
std::optional<std::u32string> DecodeToCodePoints(TEncoding encoding, std::string_view bytes) {
  if (encoding == TEncoding::Utf8) return CodePoints(bytes);
  const char16_t* high = HighHalf(encoding);
  std::u32string out(bytes.size(), U'\0');
  for (size_t i = 0; i < bytes.size(); ++i) out[i] = ByteToChar(high, static_cast<unsigned char>(bytes[i]));
  return out;
}

}  // namespace

std::string_view EncodingName(TEncoding encoding) {
  switch (encoding) {
    case TEncoding::Windows1251: return "Windows-1251";
    case TEncoding::Koi8R: return "KOI8-R";
    case TEncoding::Cp866: return "CP866";
    case TEncoding::Iso8859_5: return "ISO-8859-5";
    case TEncoding::MacCyrillic: return "MacCyrillic";
    case TEncoding::Windows1252: return "Windows-1252";
    case TEncoding::Latin1: return "Latin-1";
    case TEncoding::Utf8: return "UTF-8";
  }
  return "";
}

// UTF-8 is only validated and returned as it is.
std::optional<std::string> DecodeAs(TEncoding encoding, std::string_view bytes) {
  if (encoding == TEncoding::Utf8) {
    if (!CodePoints(bytes)) return std::nullopt;
    return std::string(bytes);
  }
  return ToUtf8(*DecodeToCodePoints(encoding, bytes));
}

// Gives nullopt for invalid UTF-8 or any character the encoding lacks; ToCodePage relies on this
// to pick an encoding.
std::optional<std::string> EncodeAs(TEncoding encoding, std::string_view utf8) {
  const auto text = CodePoints(utf8);
  if (!text) return std::nullopt;
  return EncodeCodePoints(encoding, *text);
}

double TextCost(std::string_view utf8) {
  const auto text = CodePoints(utf8);
  // Invalid UTF-8 costs infinitely much.
  return text ? CostOf(*text) : HUGE_VAL;
}

std::string TRepairCandidate::Describe(TEncoding readingCodePage) const {
  std::string name(EncodingName(Original));
  // The reading is named only when it differs from the reading code page.
  if (ReadAs != readingCodePage) name += ", прочитанный как " + std::string(EncodingName(ReadAs));
  return name;
}

std::vector<TRepairCandidate> RepairCandidates(std::string_view asRead, TEncoding readingCodePage) {
  std::vector<TRepairCandidate> candidates;
  const auto text = CodePoints(asRead);
  if (!text) return candidates;
  const double asReadCost = CostOf(*text);
  // The reading code page comes first, then the other readings in kReadings order without repeats.
  std::vector<TEncoding> readings{readingCodePage};
  for (TEncoding reading : kReadings)
    if (reading != readingCodePage) readings.push_back(reading);
  // Seeded with the text as read, so a decoding equal to it or to an earlier candidate is skipped.
  std::vector<std::u32string> seen{*text};
  for (TEncoding reading : readings) {
    if (reading == TEncoding::Utf8) continue;
    const auto bytes = EncodeCodePoints(reading, *text);
    // Bytes without high bytes decode identically as every original, so they offer nothing to
    // repair.
    if (!bytes || !HasHighBytes(*bytes)) continue;
    for (TEncoding original : kOriginals) {
      // For example, "é" in UTF-8 is C3 A9, which reads in Latin-1 as "Ã©". Encoding that back to
      // Latin-1 restores C3 A9, and decoding those bytes as UTF-8 gives "é".
      if (original == reading || (reading != readingCodePage && !SavedAsUnicodeOften(reading, original))) continue;
      auto decoded = DecodeToCodePoints(original, *bytes);
      if (!decoded || std::find(seen.begin(), seen.end(), *decoded) != seen.end()) continue;
      const double cost = CostOf(*decoded);
      // Valid UTF-8 beyond ASCII is evidence enough, in scripts without a model too.
      if (original != TEncoding::Utf8 && !Plausible(cost, decoded->size())) continue;
      // A positive gain means the candidate is cheaper than the text as read.
      const double gain = asReadCost - cost;
      candidates.push_back({reading, original, ToUtf8(*decoded), gain});
      seen.push_back(std::move(*decoded));
    }
  }
  // The stable sort keeps the order of reading and original preference among equal gains.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const TRepairCandidate& a, const TRepairCandidate& b) { return a.Gain > b.Gain; });
  return candidates;
}

// A gain of 4 bits gives 0.5, 8 bits gives 0.75 and 12 bits gives 0.875. No gain gives 0.
double RepairConfidence(double gain) { return gain <= 0 ? 0.0 : 1.0 - std::exp2(-gain / 4.0); }

std::optional<TRepairCandidate> ProposeRepair(std::string_view asRead, TEncoding readingCodePage) {
  auto candidates = RepairCandidates(asRead, readingCodePage);
  // Only the best candidate is considered, and only at or above kMinRepairGain.
  if (candidates.empty() || candidates.front().Gain < kMinRepairGain) return std::nullopt;
  return std::move(candidates.front());
}

std::string DecodeUnknown8Bit(std::string_view bytes) {
  std::string asWindows1251 = *DecodeAs(TEncoding::Windows1251, bytes);
  if (!HasHighBytes(bytes)) return asWindows1251;
  // Only a repair that reinterprets these bytes themselves, read as Windows-1251, is accepted;
  // otherwise the Windows-1251 reading stands.
  if (auto repaired = ProposeRepair(asWindows1251, TEncoding::Windows1251); repaired && repaired->ReadAs == TEncoding::Windows1251)
    return std::move(repaired->Text);
  return asWindows1251;
}

std::optional<TEncoding> EncodingOfCodePage(std::string_view name) {
  std::string lower;
  // Dropping '-', '_' and spaces and lowering ASCII lets "Windows-1251", "CP_1251" and "KOI8-R"
  // match the keys. Any unknown name gives nullopt.
  for (char c : name)
    if (c != '-' && c != '_' && c != ' ') lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const std::pair<std::string_view, TEncoding> kNames[] = {
      {"windows1251", TEncoding::Windows1251}, {"cp1251", TEncoding::Windows1251}, {"1251", TEncoding::Windows1251},
      {"koi8r", TEncoding::Koi8R},             {"cp866", TEncoding::Cp866},        {"ibm866", TEncoding::Cp866},
      {"866", TEncoding::Cp866},               {"iso88595", TEncoding::Iso8859_5}, {"xmaccyrillic", TEncoding::MacCyrillic},
      {"maccyrillic", TEncoding::MacCyrillic}, {"windows1252", TEncoding::Windows1252}, {"cp1252", TEncoding::Windows1252},
      {"1252", TEncoding::Windows1252},        {"iso88591", TEncoding::Latin1},    {"latin1", TEncoding::Latin1},
      {"utf8", TEncoding::Utf8}};
  for (const auto& [key, encoding] : kNames)
    if (lower == key) return encoding;
  return std::nullopt;
}

}  // namespace bd::text
