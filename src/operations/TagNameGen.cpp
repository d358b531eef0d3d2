/*
 * Expands masks. ReplaceTokens cuts out each "<...>" token. ParseMaskToken lower-cases it and
 * splits it into a name and modifiers. TokenValue then picks the song's data by that name and
 * formats it through the modifier helpers. Text fields run every modifier through
 * ApplyTextModifier in order; track and num go through numbering and zero-padding, and durations,
 * sizes and file names have their own formatters. The counter is only read here, so a caller that
 * steps one counter per song numbers successive songs. AddTrackWidth rewrites a mask with the same
 * token scanner.
 */
#include "operations/TagNameGen.h"

#include "base/Text.h"
#include "base/UrlUtils.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

namespace bd {
namespace {

// An exact, case-sensitive match; the modifiers passed in here come lower-cased from
// ParseMaskToken.
bool HasModifier(const std::vector<std::string>& modifiers, std::string_view wanted) {
  for (const std::string& modifier : modifiers)
    if (modifier == wanted) return true;
  return false;
}

// Each token of the mask (the text between "<" and the next ">") replaced by what
// `replace` makes of its text; the replacements are never scanned again.
template <typename TReplace>
std::string ReplaceTokens(std::string_view mask, TReplace replace) {
  std::string result;
  size_t position = 0;
  for (;;) {
    const size_t open = mask.find('<', position);
    // With no '<', close is npos too, so a mask without a token, or with a '<' never closed, ends
    // the loop and its rest is copied literally: "a <b" stays "a <b".
    const size_t close = open == std::string_view::npos ? open : mask.find('>', open + 1);
    if (close == std::string_view::npos) break;
    result.append(mask.substr(position, open - position));
    // The token text excludes both brackets, and a second '<' before the '>' becomes part of it:
    // "<a<b>" passes "a<b".
    result += replace(mask.substr(open + 1, close - open - 1));
    position = close + 1;
  }
  result.append(mask.substr(position));
  return result;
}

std::vector<std::string_view> CodePoints(std::string_view text) {
  std::vector<std::string_view> points;
  while (!text.empty()) {
    std::string_view point = text::Left(text, 1);
    // When text::Left yields nothing for the leading bytes, one byte is taken instead, so the loop
    // always advances.
    if (point.empty()) point = text.substr(0, 1);
    points.push_back(point);
    text.remove_prefix(point.size());
  }
  return points;
}

bool IsOneOf(std::string_view point, std::string_view characters) {
  // A multi-byte character never matches, so only the single-byte characters listed by callers
  // count.
  return point.size() == 1 && characters.find(point[0]) != std::string_view::npos;
}

std::string SentenceCase(std::string_view text) {
  const std::string lowered = text::Lower(text);
  const std::vector<std::string_view> points = CodePoints(lowered);
  std::string result;
  bool capitalNext = false;
  for (size_t i = 0; i < points.size(); ++i) {
    // A newline, carriage return, '!' or '.' arms capitalNext. It stays armed across spaces and is
    // spent on the next non-space character: "a. b" gives "A. B".
    if (i > 0 && IsOneOf(points[i - 1], "\n\r!.")) capitalNext = true;
    bool capital = i == 0;
    if (i > 0 && capitalNext && points[i] != " ") {
      capital = true;
      capitalNext = false;
    }
    result += capital ? text::Upper(points[i]) : std::string(points[i]);
  }
  return result;
}

std::string EveryWordCapitalised(std::string_view text) {
  const std::string lowered = text::Lower(text);
  const std::vector<std::string_view> points = CodePoints(lowered);
  std::string result;
  for (size_t i = 0; i < points.size(); ++i) {
    // From the third character on: a separator in front never capitalises the second.
    const bool capital = i == 0 || (i >= 2 && IsOneOf(points[i - 1], "\n\r !#%()+-.=[]_{}"));
    // For "(the end)", the 't' after '(' sits at index 1 and stays lower, giving "(the End)".
    result += capital ? text::Upper(points[i]) : std::string(points[i]);
  }
  return result;
}

// 1 to 4 for "reg1" to "reg4", else 0.
int CaseModeOf(std::string_view modifier) {
  if (modifier.size() == 4 && modifier.starts_with("reg") && modifier[3] >= '1' && modifier[3] <= '4')
    return modifier[3] - '0';
  return 0;
}

// An unknown modifier leaves the value unchanged. The "del" prefix is tested last: "del-," deletes
// every '-' and ','. Because modifiers are lower-cased and split at blanks, only lower-case
// letters and no spaces can be named for deletion.
std::string ApplyTextModifier(std::string value, std::string_view modifier) {
  if (modifier == "spaceto_")
    text::ReplaceAll(value, " ", "_");
  else if (modifier == "spaceto-")
    text::ReplaceAll(value, " ", "-");
  else if (modifier == "-to_")
    text::ReplaceAll(value, "-", "_");
  else if (const int mode = CaseModeOf(modifier))
    value = ChangeCase(value, mode);
  else if (modifier == "first")
    value = std::string(text::Left(value, 1));
  else if (modifier == "url")
    value = URLEncode(value);
  else if (modifier == "urlclear")
    value = URLClear(value);
  else if (modifier.starts_with("del"))
    value = DeleteChars(modifier.substr(3), value);
  return value;
}

std::string ApplyTextModifiers(std::string value, const std::vector<std::string>& modifiers) {
  // Modifiers apply left to right, each on the previous result: "reg2 spaceto_" upper-cases, then
  // turns spaces into underscores.
  for (const std::string& modifier : modifiers) value = ApplyTextModifier(std::move(value), modifier);
  return value;
}

// A whole decimal integer with an optional sign, within the range of int.
std::optional<int64_t> ParseInteger(std::string_view digits) {
  // from_chars accepts no '+', so a single one is stripped; "+-5" keeps it and fails rather than
  // reading as -5.
  if (digits.starts_with('+') && !digits.starts_with("+-")) digits.remove_prefix(1);
  int value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, failure] = std::from_chars(digits.data(), end, value);
  // Empty text, trailing characters ("12a") and values outside int all give nullopt.
  if (digits.empty() || failure != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::string ZeroPadded(int64_t number, size_t width) {
  // Pads the magnitude and puts the sign back in front: -5 at width 2 gives "-05".
  std::string digits = std::to_string(number < 0 ? -number : number);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return number < 0 ? "-" + digits : digits;
}

// "|N": the songs of the operation numbered from N.
std::string ApplyNumbering(std::string value, const std::vector<std::string>& modifiers,
                           const TMaskCounter& counter) {
  for (const std::string& modifier : modifiers) {
    if (!modifier.starts_with('|')) continue;
    // A bare "|" or an unreadable number numbers from 1, and a negative start counts by its
    // magnitude: "|-3" as 3. With "|5" and the counter at 2, the value becomes "7".
    const int64_t start = std::abs(ParseInteger(std::string_view(modifier).substr(1)).value_or(1));
    // Stops at the first start that is too large, keeping what any earlier "|N" gave; otherwise a
    // later "|N" replaces an earlier one.
    if (start > kMaxNumberingStart) break;
    value = std::to_string(start + counter.Value());
  }
  return value;
}

// "2d": at least two digits. Only one or two digits count as a width, so that no
// modifier can ask for an unbounded run of zeros.
std::optional<size_t> WidthOf(std::string_view modifier) {
  // A lone "d", "123d" and "2x" give nullopt; "12d" gives 12.
  if (modifier.size() < 2 || modifier.size() > 3 || !modifier.ends_with('d')) return std::nullopt;
  size_t width = 0;
  for (const char c : modifier.substr(0, modifier.size() - 1)) {
    if (c < '0' || c > '9') return std::nullopt;
    width = width * 10 + static_cast<size_t>(c - '0');
  }
  return width;
}

std::string PadNumber(std::string_view value, size_t width) {
  // Only what precedes a '/' is kept, so "3/12" at width 2 gives "03". Text that is not a whole
  // number stays as cut: "a/b" gives "a".
  value = value.substr(0, value.find('/'));
  const std::optional<int64_t> number = ParseInteger(value);
  return number ? ZeroPadded(*number, width) : std::string(value);
}

std::string FormatTrack(std::string value, const std::vector<std::string>& modifiers,
                        const TMaskCounter& counter) {
  // Numbering comes first, so the renumbered value is padded: "|5 2d" at counter 0 gives "05".
  value = ApplyNumbering(std::move(value), modifiers, counter);
  // Each width modifier re-pads the previous result, so the last one decides: "05" re-read at
  // width 3 gives "005", then at width 1 gives "5".
  for (const std::string& modifier : modifiers)
    if (const std::optional<size_t> width = WidthOf(modifier)) value = PadNumber(value, *width);
  return value;
}

std::string FormatDuration(double seconds, const std::vector<std::string>& modifiers) {
  // A broken stream may report no sensible duration; it counts as none.
  constexpr double kLongestSeconds = 1e15;
  // NaN, infinity and non-positive values become 0; the cap keeps the cast within int64.
  const int64_t whole = std::isfinite(seconds) && seconds > 0 ? static_cast<int64_t>(std::min(seconds, kLongestSeconds)) : 0;
  if (HasModifier(modifiers, "sec")) return std::to_string(whole);
  // Minutes are not split into hours: 3725 seconds give "62:05".
  return ZeroPadded(whole / 60, 2) + ":" + ZeroPadded(whole % 60, 2);
}

int DigitCount(int64_t number) {
  int count = 0;
  // Zero and negative numbers count as 0 digits.
  for (; number > 0; number /= 10) ++count;
  return count;
}

// Megabytes rounded to four significant digits, written with two decimals: 5.00,
// 123.50, 1235.00. From 10,000 MB on, the digits beyond the fourth are written as
// zeros (12350.00 for 12,345.6 MB): the text stays a plain number, never an exponent.
std::string MegabytesText(int64_t bytes) {
  constexpr int64_t kMegabyte = 1024 * 1024;
  bytes = std::max<int64_t>(bytes, 0);
  unsigned __int128 unitInHundredths = 1;
  // Below 100 MB the unit is one hundredth of a megabyte, and each digit beyond two multiplies it
  // by 10. For 123.5 MB there are three digits, so the unit is 10 hundredths: round(12350/10) =
  // 1235 units, 12350 hundredths, "123.50".
  for (int digits = DigitCount(bytes / kMegabyte); digits > 2; --digits) unitInHundredths *= 10;
  const unsigned __int128 divisor = unitInHundredths * kMegabyte;
  // Rounds half up by adding half the divisor; the 128-bit product keeps bytes * 100 from
  // overflowing for any int64 size.
  const unsigned __int128 units = (static_cast<unsigned __int128>(bytes) * 100 + divisor / 2) / divisor;
  const auto hundredths = static_cast<int64_t>(units * unitInHundredths);
  // The decimal separator is the current C locale's, so the text follows setlocale.
  return std::to_string(hundredths / 100) + std::localeconv()->decimal_point + ZeroPadded(hundredths % 100, 2);
}

std::string FormatSize(int64_t bytes, const std::vector<std::string>& modifiers) {
  return HasModifier(modifiers, "bt") ? std::to_string(bytes) : MegabytesText(bytes);
}

std::string RelativeToCurrentFolder(const std::string& path) {
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  if (error) return path;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return path;
  // lexically_relative gives an empty path when no relative form exists, and then the path comes
  // back unchanged, as it does on any filesystem error.
  const std::filesystem::path relative = absolute.lexically_normal().lexically_relative(current);
  return relative.empty() ? path : relative.string();
}

std::string FileNamePart(const std::string& fileName, std::string_view modifier, std::string value) {
  if (modifier == "full") return fileName;
  // Keeps the trailing '/'. With no '/', rfind's npos plus one is 0 and the result is empty.
  if (modifier == "path") return fileName.substr(0, fileName.rfind('/') + 1);
  if (modifier == "drive") return "";  // Linux paths have no drive
  if (modifier == "+ext") return ExtractFileName(fileName);
  if (modifier == "ext") return ExtractFileExt(fileName);
  if (modifier == "relative") return RelativeToCurrentFolder(fileName);
  // Any other modifier leaves the value as it is, so among several file-name modifiers the last
  // one decides.
  return value;
}

std::string FormatFileName(const std::string& fileName, const std::vector<std::string>& modifiers) {
  const std::string name = ExtractFileName(fileName);
  // By default the value is the name with the length of its extension cut off the end.
  std::string value = name.substr(0, name.size() - ExtractFileExt(name).size());
  for (const std::string& modifier : modifiers) value = FileNamePart(fileName, modifier, std::move(value));
  // None of the file-name modifiers matches in ApplyTextModifier, so the same list then applies
  // its text modifiers to whichever part was chosen.
  return ApplyTextModifiers(std::move(value), modifiers);
}

struct TTextToken {
  std::string_view Name;
  const TCompactText TSong::*Field;
};

// These text fields take the text modifiers; year and bitrate below are returned as stored,
// whatever their modifiers.
constexpr TTextToken kTextTokens[] = {
    {"title", &TSong::Title}, {"artist", &TSong::Artist}, {"album", &TSong::Album},
    {"genre", &TSong::Genre}, {"lyrics", &TSong::Lyrics},
};

std::optional<std::string> TokenValue(const TMaskToken& token, const TSong& song, const TMaskCounter& counter) {
  for (const TTextToken& textToken : kTextTokens)
    if (token.Name == textToken.Name) return ApplyTextModifiers(song.*textToken.Field, token.Modifiers);
  if (token.Name == "year") return song.Year;
  if (token.Name == "bitrate") return song.Performance.BitRate;
  if (token.Name == "track") return FormatTrack(song.Track, token.Modifiers, counter);
  // The counter's 1-based place is formatted like a track, so "|N" and width modifiers work on
  // "<num>" too.
  if (token.Name == "num") return FormatTrack(std::to_string(counter.Value() + 1), token.Modifiers, counter);
  if (token.Name == "durat") return FormatDuration(song.Performance.Duration, token.Modifiers);
  if (token.Name == "size") return FormatSize(song.Performance.FileSize, token.Modifiers);
  if (token.Name == "filename") return FormatFileName(song.FileName, token.Modifiers);
  // nullopt marks an unknown name; callers then keep the token as written.
  return std::nullopt;
}

}  // namespace

std::string MaskToText(std::string_view mask, const TSong& song, const TMaskCounter& counter) {
  return ReplaceTokens(mask, [&](std::string_view token) { return EvalToken(token, song, counter); });
}

std::string MaskToText(std::string_view mask, const TSong& song, const TMaskCounter& counter,
                       const std::function<std::string(std::string_view)>& escape) {
  return ReplaceTokens(mask, [&](std::string_view token) {
    if (std::optional<std::string> value = TokenValue(ParseMaskToken(token), song, counter)) return escape(*value);
    return "<" + std::string(token) + ">";
  });
}

TMaskToken ParseMaskToken(std::string_view written) {
  TMaskToken token;
  // Splits at spaces only and lower-cases each word: "Track 2D" gives "track" and {"2d"}. An empty
  // token "<>" gets no name and so stays literal.
  for (std::string& word : text::Split(text::Lower(text::Trim(written)), ' ')) {
    if (word.empty()) continue;  // runs of blanks separate like one
    if (token.Name.empty())
      token.Name = std::move(word);
    else
      token.Modifiers.push_back(std::move(word));
  }
  return token;
}

std::string EvalToken(std::string_view token, const TSong& song, const TMaskCounter& counter) {
  if (std::optional<std::string> value = TokenValue(ParseMaskToken(token), song, counter)) return std::move(*value);
  // The unknown token comes back with its original case and spacing, not in parsed form.
  return "<" + std::string(token) + ">";
}

std::string ChangeCase(std::string_view text, int mode) {
  switch (mode) {
    case 1:
      return text::Lower(text);
    case 2:
      return text::Upper(text);
    case 3:
      return SentenceCase(text);
    case 4:
      return EveryWordCapitalised(text);
    default:
      return std::string(text);
  }
}

std::string AddTrackWidth(std::string_view mask, int width) {
  const std::string widthModifier = " " + std::to_string(width) + "d";
  return ReplaceTokens(mask, [&widthModifier](std::string_view token) {
    // Any token whose text contains "track" gets the modifier appended after its own: "<track 2d>"
    // with 3 gives "<track 2d 3d>", and FormatTrack lets the last width decide.
    const bool mentionsTrack = text::Lower(text::Trim(token)).find("track") != std::string::npos;
    return "<" + std::string(token) + (mentionsTrack ? widthModifier : "") + ">";
  });
}

bool IsInsideToken(std::string_view mask, std::string_view word) {
  const std::string lowered = text::Lower(mask);
  // The word is searched as given in the lower-cased mask, so it must be lower case to be found;
  // only its first occurrence is checked.
  const size_t found = lowered.find(word);
  if (word.empty() || found == std::string::npos) return false;
  // Finds the nearest bracket before the word and the nearest after it; only '<' before and '>'
  // after count as inside. In "<artist> track", "track" follows a '>', so the result is false.
  const size_t before = found == 0 ? std::string::npos : lowered.find_last_of("<>", found - 1);
  const size_t after = lowered.find_first_of("<>", found + word.size());
  return before != std::string::npos && lowered[before] == '<' && after != std::string::npos && lowered[after] == '>';
}

std::string DeleteChars(std::string_view characters, std::string_view text) {
  // Compares whole characters, so a multi-byte character is removed only as a whole; an empty
  // `characters` leaves the text unchanged.
  const std::vector<std::string_view> deleted = CodePoints(characters);
  std::string kept;
  for (const std::string_view point : CodePoints(text))
    if (std::find(deleted.begin(), deleted.end(), point) == deleted.end()) kept += point;
  return kept;
}

}  // namespace bd
