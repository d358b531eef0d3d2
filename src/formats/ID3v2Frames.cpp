// What the bytes of ID3v2 frames mean: text in its four encodings, comments, lyrics,
// pictures, URLs, user texts, lists, ratings, counters, identifiers, times and the
// library's own frame kinds.

#include "formats/ID3v2Library.h"

#include "base/Bytes.h"
#include "base/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace bd {
namespace {

// Text encoding bytes; 8-bit text uses the program's code page.
constexpr uint8_t kCodePage = 0, kUtf16 = 1, kUtf16BE = 2, kUtf8 = 3;

// Both UTF-16 encodings use two-byte units and a two-byte terminator.
bool IsWide(uint8_t encoding) { return encoding == kUtf16 || encoding == kUtf16BE; }

// Unknown encodings are read as 8-bit text.
uint8_t KnownEncoding(uint8_t encoding) { return encoding <= kUtf8 ? encoding : kCodePage; }

// A cursor over a frame's content.
class TContentReader {
 public:
  // Reading past the end never fails: Byte gives 0 and Take a shorter or empty view, and the
  // position never passes the data's size. A frame cut short therefore reads as code-page text,
  // rating 0 or cover type 0.
  explicit TContentReader(std::string_view data) : data_(data) {}

  bool AtEnd() const { return position_ >= data_.size(); }
  uint8_t Byte() { return AtEnd() ? 0 : static_cast<uint8_t>(data_[position_++]); }
  std::string_view Take(size_t count) {
    const std::string_view part = data_.substr(std::min(position_, data_.size()), count);
    position_ += part.size();
    return part;
  }
  std::string_view Rest() { return Take(std::string_view::npos); }

  // One string up to its terminator (a zero byte, or a zero unit in UTF-16), which is
  // consumed; the rest of the data when there is none.
  std::string_view Terminated(uint8_t encoding) {
    const std::string_view rest = data_.substr(std::min(position_, data_.size()));
    size_t end = rest.size();
    size_t terminator = 1;
    if (IsWide(encoding)) {
      terminator = 2;
      for (size_t i = 0; i + 1 < rest.size(); i += 2)
        if (rest[i] == '\0' && rest[i + 1] == '\0') {
          end = i;
          break;
        }
    } else {
      end = std::min(rest.find('\0'), rest.size());
    }
    // The terminator is consumed only when one was found; otherwise the cursor stops at the end.
    position_ += std::min(rest.size(), end + terminator);
    return rest.substr(0, end);
  }

 private:
  std::string_view data_;
  size_t position_ = 0;
};

bool IsByteOrderMark(std::string_view raw) {
  if (raw.size() < 2) return false;
  const auto b0 = static_cast<uint8_t>(raw[0]), b1 = static_cast<uint8_t>(raw[1]);
  return (b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF);
}

// Text marked UTF-8 that does not validate goes through the library's UTF-16 conversions and back,
// so the result comes from text::FromUtf16 rather than the raw bytes.
std::string ValidUtf8(std::string_view bytes) {
  return text::IsValidUtf8(bytes) ? std::string(bytes) : text::FromUtf16(text::ToUtf16(bytes));
}

// Decodes the strings of one frame. A UTF-16 string may begin with a byte-order mark,
// which also holds for the strings after it that have none; without any, UTF-16 is
// little-endian, as the writers that leave the mark out meant it.
class TStringDecoder {
 public:
  // One decoder per frame, because the byte order found in one string carries over to the strings
  // after it. With `nativeText`, UTF-8 marked text is read as code-page text.
  explicit TStringDecoder(uint8_t encoding, bool nativeText = false)
      : encoding_(KnownEncoding(encoding)), nativeText_(nativeText) {}

  std::string Decode(std::string_view raw) {
    switch (encoding_) {
      case kUtf16:
        if (IsByteOrderMark(raw)) {
          // FE FF marks big-endian; FF FE sets little-endian again.
          bigEndian_ = static_cast<uint8_t>(raw[0]) == 0xFE;
          raw.remove_prefix(2);
        }
        return text::FromUtf16Bytes(raw, bigEndian_);
      case kUtf16BE: return text::FromUtf16Bytes(raw, true);
      case kUtf8: return nativeText_ ? text::FromCodePage(raw) : ValidUtf8(raw);
      default: return text::FromCodePage(raw);
    }
  }
  std::string Next(TContentReader& reader) { return Decode(reader.Terminated(encoding_)); }

 private:
  uint8_t encoding_;
  bool nativeText_;
  bool bigEndian_ = false;
};

// The strings up to the end of the frame; a terminator at the very end does not start
// another one.
std::vector<std::string> ReadStrings(TContentReader& reader, TStringDecoder& decoder) {
  std::vector<std::string> values;
  while (!reader.AtEnd()) values.push_back(decoder.Next(reader));
  return values;
}

// No separator after the last value; SplitLines undoes it.
std::string JoinLines(const std::vector<std::string>& values) {
  std::string joined;
  for (size_t i = 0; i < values.size(); ++i) joined += (i ? "\r\n" : "") + values[i];
  return joined;
}

// "a\r\nb" gives {"a", "b"} and "a\r\n" gives {"a", ""}. An empty text still yields one empty
// line.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string_view::npos; start = end + 2)
    lines.emplace_back(text.substr(start, end - start));
  lines.emplace_back(text.substr(start));
  return lines;
}

// --- Writing ---

std::string Terminator(uint8_t encoding) { return IsWide(encoding) ? std::string(2, '\0') : std::string(1, '\0'); }

// A string in an encoding we write; UTF-16 gets the mark FF FE and little-endian units.
std::string Encoded(uint8_t encoding, std::string_view utf8) {
  // Callers here pass only kCodePage, kUtf16 and kUtf8.
  switch (encoding) {
    case kUtf16: return "\xFF\xFE" + text::ToUtf16Bytes(utf8, false);
    case kUtf8: return std::string(utf8);
    default: return text::ToCodePage(utf8);
  }
}

std::string EncodedTerminated(uint8_t encoding, std::string_view utf8) {
  return Encoded(encoding, utf8) + Terminator(encoding);
}

// Exactly three bytes, cut or zero-padded, so "en" becomes "en\0".
std::string Language(std::string_view languageID) {
  std::string language(languageID.substr(0, 3));
  language.resize(3, '\0');
  return language;
}

// Bytes missing from a short input stay zero.
TLanguageID ToLanguageID(std::string_view bytes) {
  TLanguageID id{};
  std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), 3), id.begin());
  return id;
}

// encoding, language, description, then the text with or without its terminator.
std::string ContentFrame(uint8_t encoding, std::string_view text, std::string_view description,
                         std::string_view languageID, bool terminated) {
  // Only SetUnicodeContent asks for a terminated text.
  std::string data(1, static_cast<char>(encoding));
  data += Language(languageID);
  data += EncodedTerminated(encoding, description);
  data += terminated ? EncodedTerminated(encoding, text) : Encoded(encoding, text);
  return data;
}

// The description is always UTF-16 with a mark. The MIME type is code-page text ended by a single
// zero, followed by the cover byte and the raw picture: the order GetUnicodeCoverPictureStream
// reads back.
std::string PictureFrame(std::string_view description, std::string_view mimeType, uint8_t coverType,
                         std::string_view picture) {
  std::string data(1, static_cast<char>(kUtf16));
  data += text::ToCodePage(mimeType) + '\0';
  bytes::AppendU8(data, coverType);
  data += EncodedTerminated(kUtf16, description);
  data += picture;
  return data;
}

// encoding, description, then `value` as it is.
std::string DescribedFrame(uint8_t encoding, std::string_view description, std::string_view value) {
  std::string data(1, static_cast<char>(encoding));
  data += EncodedTerminated(encoding, description);
  data += value;
  return data;
}

// All bytes are read big-endian. From more than four, the earlier ones shift out and the low 32
// bits stay, e.g. 00 00 01 00 gives 256; empty data gives 0.
uint32_t LowBigEndian32(std::string_view bytes) {
  uint32_t value = 0;
  for (const char c : bytes) value = value << 8 | static_cast<uint8_t>(c);
  return value;
}

// Only 0 to 9 get a leading zero, so 5 gives "05" while 2019 stays four digits.
std::string TwoDigits(int value) { return (value >= 0 && value < 10 ? "0" : "") + std::to_string(value); }

// The whole string must parse: "07" gives 7, while "7a" and an empty string give 0.
int NumberOr0(std::string_view digits) {
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return error == std::errc() && end == digits.data() + digits.size() ? value : 0;
}

// The table allows 29 days in February, and the leap test then rules out 29 February outside leap
// years, e.g. 1900 (divisible by 100, not by 400).
bool IsValidDate(const TID3v2DateTime& t) {
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (t.Month < 1 || t.Month > 12 || t.Day < 1 || t.Day > kDays[t.Month - 1]) return false;
  const bool leap = (t.Year % 4 == 0 && t.Year % 100 != 0) || t.Year % 400 == 0;
  if (t.Month == 2 && t.Day == 29 && !leap) return false;
  return t.Hour >= 0 && t.Hour < 24 && t.Minute >= 0 && t.Minute < 60 && t.Second >= 0 && t.Second < 60;
}

// 80-bit extended precision, little-endian: 64-bit mantissa with its integer bit, then
// sign and a 15-bit exponent biased by 16383.
std::string EncodeExtended(double value) {
  std::string bytes;
  uint64_t mantissa = 0;
  uint16_t signAndExponent = 0;
  if (value != 0) {
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent);  // in [0.5, 1)
    mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
    signAndExponent = static_cast<uint16_t>((value < 0 ? 0x8000 : 0) | (exponent - 1 + 16383));
  }
  bytes::AppendU64LE(bytes, mantissa);
  bytes::AppendU16LE(bytes, signAndExponent);
  return bytes;
}

// Needs ten bytes, which GetSEBR checks. 2^63 with exponent field 16383 gives 2^(63 - 63) = 1. A
// zero mantissa or the all-ones exponent (infinity and NaN) read as 0.
double DecodeExtended(std::string_view bytes) {
  const uint64_t mantissa = bytes::U64LE(bytes.data());
  const uint16_t signAndExponent = bytes::U16LE(bytes.data() + 8);
  const int exponent = signAndExponent & 0x7FFF;
  if (mantissa == 0 || exponent == 0x7FFF) return 0;
  const double magnitude = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  return signAndExponent & 0x8000 ? -magnitude : magnitude;
}

// Written in the sample cache header; on reading the signature is checked and the version byte is
// not.
constexpr uint32_t kSampleCacheSignature = 0x55555555;
constexpr uint8_t kSampleCacheVersion = 1;

// Version 2.2 identifiers and what they became.
struct TIdentifierRename {
  char From[4];
  char To[5];
};
// The three letters and the zero byte of `From` must equal the frame's four ID bytes, so a version
// 2.2 ID needs a zero fourth byte to match. Both "TRD" and "TDR" become "TRDA".
constexpr TIdentifierRename kVersion22Identifiers[] = {
    {"PIC", "APIC"}, {"MLL", "MLLT"}, {"TFT", "TFLT"}, {"TRC", "TSRC"}, {"TYE", "TYER"}, {"POP", "POPM"},
    {"TIM", "TIME"}, {"TRD", "TRDA"}, {"TCO", "TCON"}, {"REV", "RVRB"}, {"TKE", "TKEY"}, {"TRK", "TRCK"},
    {"BUF", "RBUF"}, {"RVA", "RVAD"}, {"TLA", "TLAN"}, {"TSI", "TSIZ"}, {"CNT", "PCNT"}, {"SLT", "SYLT"},
    {"TLE", "TLEN"}, {"TSS", "TSSE"}, {"COM", "COMM"}, {"STC", "SYTC"}, {"TMT", "TMED"}, {"TT1", "TIT1"},
    {"CRA", "ENCR"}, {"TAL", "TALB"}, {"TOA", "TOPE"}, {"TT2", "TIT2"}, {"CRM", "AENC"}, {"TBP", "TBPM"},
    {"TOF", "TOFN"}, {"TT3", "TIT3"}, {"ETC", "ETCO"}, {"TCM", "TCOM"}, {"TOL", "TOLY"}, {"TXT", "TEXT"},
    {"EQU", "EQUA"}, {"TCR", "TCOP"}, {"TOR", "TORY"}, {"TXX", "TXXX"}, {"GEO", "GEOB"}, {"TDA", "TDAT"},
    {"TOT", "TOAL"}, {"UFI", "UFID"}, {"IPL", "TIPL"}, {"TDY", "TDLY"}, {"TDR", "TRDA"}, {"ULT", "USLT"},
    {"LNK", "LINK"}, {"TEN", "TENC"}, {"TP1", "TPE1"}, {"WAF", "WOAF"}, {"MCI", "MCDI"}, {"TP2", "TPE2"},
    {"TP3", "TPE3"}, {"WAR", "WOAR"}, {"TP4", "TPE4"}, {"TPA", "TPOS"}, {"TPB", "TPUB"}, {"WAS", "WOAS"},
    {"WCM", "WCOM"}, {"WCP", "WCOP"}, {"WPB", "WPUB"}, {"WXX", "WXXX"},
};

// "jpg" becomes "image/jpeg"; any other format is returned upper-cased, e.g. "TIF".
std::string MimeTypeOfFormat(std::string_view format) {
  const std::string upper = text::Upper(text::FromCodePage(format));
  if (upper == "JPG") return "image/jpeg";
  if (upper == "PNG") return "image/png";
  if (upper == "GIF") return "image/gif";
  if (upper == "BMP") return "image/bmp";
  return upper;
}

// A version 2.2 "PIC" frame as the data of an APIC frame.
std::string PictureFromVersion22(std::string_view data) {
  TContentReader reader(data);
  TStringDecoder decoder(reader.Byte());
  const std::string mimeType = MimeTypeOfFormat(reader.Take(3));
  const uint8_t coverType = reader.Byte();
  const std::string description = decoder.Next(reader);
  return PictureFrame(description, mimeType, coverType, reader.Rest());
}

}  // namespace

// The predicate gets each index whose ID matches; the first one it accepts is returned, -1 when
// none.
template <typename Matches>
int TID3v2Tag::FindFrame(std::string_view FrameID, Matches matches) const {
  const TFrameID id = MakeFrameID(FrameID);
  for (int i = 0; i < FrameCount(); ++i)
    if (Frames[static_cast<size_t>(i)].ID == id && matches(i)) return i;
  return -1;
}

// Frames without a version 2.2 identifier are left as they are; only the picture frame's data is
// rewritten.
void TID3v2Tag::ConvertVersion22Frame(TID3v2Frame& frame) {
  const auto* rename = std::find_if(std::begin(kVersion22Identifiers), std::end(kVersion22Identifiers),
                                    [&](const TIdentifierRename& r) { return std::memcmp(r.From, frame.ID.data(), 4) == 0; });
  if (rename == std::end(kVersion22Identifiers)) return;
  frame.ID = MakeFrameID(rename->To);
  if (frame.ID == MakeFrameID("APIC")) frame.ReplaceData(PictureFromVersion22(frame.DecodedData()));
}

// --- Text ---

std::string TID3v2Tag::GetUnicodeText(int FrameIndex, bool ReturnNativeText) const {
  if (!ValidIndex(FrameIndex)) return {};
  const std::string data = Frames[static_cast<size_t>(FrameIndex)].DecodedData();
  if (data.empty()) return {};
  // An unknown encoding byte is taken as the first character of 8-bit text.
  const auto encoding = static_cast<uint8_t>(data[0]);
  // "\x03abc" reads as UTF-8 "abc"; with an unknown byte such as 0x07, that byte stays in the
  // 8-bit text.
  const std::string_view body = std::string_view(data).substr(encoding <= kUtf8 ? 1 : 0);
  TContentReader reader(body);
  TStringDecoder decoder(encoding, ReturnNativeText);
  return JoinLines(ReadStrings(reader, decoder));
}

// An empty frame, or one of a single empty string, gives false and an empty list.
bool TID3v2Tag::GetUnicodeTextMultiple(int FrameIndex, std::vector<std::string>& List) const {
  const std::string text = GetUnicodeText(FrameIndex);
  List = text.empty() ? std::vector<std::string>{} : SplitLines(text);
  return !text.empty();
}

bool TID3v2Tag::SetUnicodeText(int FrameIndex, std::string_view Text) {
  // The leading byte is kUtf16; the text gets a mark and a terminator.
  return SetFrameData(FrameIndex, "\x01" + EncodedTerminated(kUtf16, Text));
}

bool TID3v2Tag::SetUnicodeTextMultiple(int FrameIndex, const std::vector<std::string>& List) {
  // One mark serves all values, and each value, the last too, is terminated; ReadStrings does not
  // count the last terminator, so the list reads back unchanged. An empty list writes only the
  // mark, which reads back as false.
  std::string data = "\x01\xFF\xFE";
  for (const auto& value : List) data += text::ToUtf16Bytes(value, false) + Terminator(kUtf16);
  return SetFrameData(FrameIndex, std::move(data));
}

bool TID3v2Tag::SetText(int FrameIndex, std::string_view Text) {
  // No terminator after the text.
  return SetFrameData(FrameIndex, std::string(1, kCodePage) + Encoded(kCodePage, Text));
}

bool TID3v2Tag::SetUTF8Text(int FrameIndex, std::string_view Text) {
  return SetFrameData(FrameIndex, std::string(1, kUtf8) + std::string(Text));
}

// No encoding byte is written, only the code-page bytes.
bool TID3v2Tag::SetRawText(int FrameIndex, std::string_view Text) {
  return SetFrameData(FrameIndex, text::ToCodePage(Text));
}

// --- Comments and lyrics ---

TID3v2Content TID3v2Tag::GetUnicodeContent(int FrameIndex) const {
  TID3v2Content content;
  if (!ValidIndex(FrameIndex)) return content;
  const std::string data = Frames[static_cast<size_t>(FrameIndex)].DecodedData();
  if (data.empty()) return content;
  TContentReader reader(data);
  TStringDecoder decoder(reader.Byte());
  content.LanguageID = ToLanguageID(reader.Take(3));
  content.Description = decoder.Next(reader);
  content.Text = decoder.Next(reader);
  return content;
}

bool TID3v2Tag::SetUnicodeContent(int FrameIndex, std::string_view Text, std::string_view Description,
                                  std::string_view LanguageID) {
  return SetFrameData(FrameIndex, ContentFrame(kUtf16, Text, Description, LanguageID, true));
}

bool TID3v2Tag::SetContent(int FrameIndex, std::string_view Text, std::string_view Description,
                           std::string_view LanguageID) {
  return SetFrameData(FrameIndex, ContentFrame(kCodePage, Text, Description, LanguageID, false));
}

bool TID3v2Tag::SetUTF8Content(int FrameIndex, std::string_view Text, std::string_view Description,
                               std::string_view LanguageID) {
  return SetFrameData(FrameIndex, ContentFrame(kUtf8, Text, Description, LanguageID, false));
}

// Descriptions match ignoring case; each COMM frame's content is decoded in the predicate and the
// match once more for its text.
int TID3v2Tag::FindUnicodeCommentByDescription(std::string_view Description, std::string& Comment) const {
  Comment.clear();
  const int index = FindFrame("COMM", [&](int i) {
    return text::EqualsNoCase(GetUnicodeContent(i).Description, Description);
  });
  if (index >= 0) Comment = GetUnicodeContent(index).Text;
  return index;
}

// Without a match a new COMM frame is added and filled.
bool TID3v2Tag::SetUnicodeCommentByDescription(std::string_view Description, std::string_view Text,
                                               std::string_view LanguageID) {
  std::string ignored;
  const int index = FindUnicodeCommentByDescription(Description, ignored);
  return SetUnicodeContent(index >= 0 ? index : AddFrame("COMM"), Text, Description, LanguageID);
}

// --- Pictures ---

bool TID3v2Tag::GetUnicodeCoverPictureInfo(int FrameIndex, TID3v2PictureInfo& Info) const {
  TMemoryStream ignored;
  return GetUnicodeCoverPictureStream(FrameIndex, ignored, Info);
}

// Info is reset first, so a failure leaves it empty. The MIME type is code-page text ended by one
// zero whatever the encoding byte. The picture is written at the stream's position, then the
// stream is rewound to 0.
bool TID3v2Tag::GetUnicodeCoverPictureStream(int FrameIndex, TStream& PictureStream, TID3v2PictureInfo& Info) const {
  Info = {};
  if (!ValidIndex(FrameIndex)) return false;
  const std::string data = Frames[static_cast<size_t>(FrameIndex)].DecodedData();
  if (data.empty()) return false;
  TContentReader reader(data);
  TStringDecoder decoder(reader.Byte());
  Info.MIMEType = text::FromCodePage(reader.Terminated(kCodePage));
  Info.CoverType = reader.Byte();
  Info.Description = decoder.Next(reader);
  return PictureStream.WriteBytes(reader.Rest()) && PictureStream.Seek(0);
}

// Pictures larger than id3v2::kMaxSyncsafe are refused; the stream is rewound before it is read
// whole.
bool TID3v2Tag::SetUnicodeCoverPictureFromStream(int FrameIndex, std::string_view Description, TStream& PictureStream,
                                                 std::string_view MIMEType, uint8_t CoverType) {
  std::string picture;
  if (!ValidIndex(FrameIndex) || PictureStream.Size() > id3v2::kMaxSyncsafe || !PictureStream.Seek(0) ||
      !PictureStream.ReadBytes(picture, static_cast<size_t>(PictureStream.Size())))
    return false;
  return SetFrameData(FrameIndex, PictureFrame(Description, MIMEType, CoverType, picture));
}

bool TID3v2Tag::SetUnicodeCoverPictureFromFile(int FrameIndex, std::string_view Description,
                                               const std::string& PictureFileName, std::string_view MIMEType,
                                               uint8_t CoverType) {
  auto file = TFileStream::Open(PictureFileName, TOpenMode::Read);
  return file && SetUnicodeCoverPictureFromStream(FrameIndex, Description, *file, MIMEType, CoverType);
}

// --- URLs ---

std::string TID3v2Tag::GetURL(int FrameIndex) const {
  if (!ValidIndex(FrameIndex)) return {};
  return text::FromCodePage(Frames[static_cast<size_t>(FrameIndex)].DecodedData());
}

bool TID3v2Tag::SetURL(int FrameIndex, std::string_view URL) { return SetFrameData(FrameIndex, text::ToCodePage(URL)); }

// The URL after the description is code-page text ended by one zero, whatever encoding the
// description uses.
TID3v2URLLink TID3v2Tag::GetUnicodeUserDefinedURLLink(int FrameIndex) const {
  TID3v2URLLink link;
  if (!ValidIndex(FrameIndex)) return link;
  const std::string data = Frames[static_cast<size_t>(FrameIndex)].DecodedData();
  if (data.empty()) return link;
  TContentReader reader(data);
  TStringDecoder decoder(reader.Byte());
  link.Description = decoder.Next(reader);
  link.URL = text::FromCodePage(reader.Terminated(kCodePage));
  return link;
}

int TID3v2Tag::FindUnicodeUserDefinedURLLinkByDescription(std::string_view Description, std::string& URL) const {
  URL.clear();
  const int index = FindFrame("WXXX", [&](int i) {
    return text::EqualsNoCase(GetUnicodeUserDefinedURLLink(i).Description, Description);
  });
  if (index >= 0) URL = GetUnicodeUserDefinedURLLink(index).URL;
  return index;
}

// The URL is always code page, without a terminator; only the description follows the encoding.
bool TID3v2Tag::SetUnicodeUserDefinedURLLink(int FrameIndex, std::string_view URL, std::string_view Description) {
  return SetFrameData(FrameIndex, DescribedFrame(kUtf16, Description, text::ToCodePage(URL)));
}

bool TID3v2Tag::SetUserDefinedURLLink(int FrameIndex, std::string_view URL, std::string_view Description) {
  return SetFrameData(FrameIndex, DescribedFrame(kCodePage, Description, text::ToCodePage(URL)));
}

bool TID3v2Tag::SetUTF8UserDefinedURLLink(int FrameIndex, std::string_view URL, std::string_view Description) {
  return SetFrameData(FrameIndex, DescribedFrame(kUtf8, Description, text::ToCodePage(URL)));
}

bool TID3v2Tag::SetUnicodeUserDefinedURLLinkByDescription(std::string_view Description, std::string_view URL) {
  std::string ignored;
  const int index = FindUnicodeUserDefinedURLLinkByDescription(Description, ignored);
  return SetUnicodeUserDefinedURLLink(index >= 0 ? index : AddFrame("WXXX"), URL, Description);
}

// --- User-defined text ---

bool TID3v2Tag::GetUnicodeUserDefinedTextInformationMultiple(int FrameIndex, std::vector<std::string>& List,
                                                             std::string& Description) const {
  List.clear();
  Description.clear();
  if (!ValidIndex(FrameIndex)) return false;
  const std::string data = Frames[static_cast<size_t>(FrameIndex)].DecodedData();
  if (data.empty()) return false;
  TContentReader reader(data);
  TStringDecoder decoder(reader.Byte());
  Description = decoder.Next(reader);
  List = ReadStrings(reader, decoder);
  return !List.empty();
}

TID3v2UserText TID3v2Tag::GetUnicodeUserDefinedTextInformation(int FrameIndex) const {
  TID3v2UserText userText;
  std::vector<std::string> values;
  GetUnicodeUserDefinedTextInformationMultiple(FrameIndex, values, userText.Description);
  userText.Text = JoinLines(values);
  return userText;
}

int TID3v2Tag::FindTXXXByDescription(std::string_view Description, std::string& Text) const {
  std::vector<std::string> values;
  const int index = FindTXXXByDescriptionMultiple(Description, values);
  Text = JoinLines(values);
  return index;
}

int TID3v2Tag::FindTXXXByDescriptionMultiple(std::string_view Description, std::vector<std::string>& List) const {
  List.clear();
  const int index = FindFrame("TXXX", [&](int i) {
    return text::EqualsNoCase(GetUnicodeUserDefinedTextInformation(i).Description, Description);
  });
  std::string ignored;
  if (index >= 0) GetUnicodeUserDefinedTextInformationMultiple(index, List, ignored);
  return index;
}

// Unlike the other finders, this match is exact and case-sensitive.
int TID3v2Tag::FindCustomFrame(std::string_view FrameID, std::string_view Description) const {
  return FindFrame(FrameID, [&](int i) { return GetUnicodeUserDefinedTextInformation(i).Description == Description; });
}

bool TID3v2Tag::SetUnicodeUserDefinedTextInformation(int FrameIndex, std::string_view Description,
                                                     std::string_view Text) {
  // Description and text each get their own mark and terminator.
  return SetFrameData(FrameIndex, DescribedFrame(kUtf16, Description, EncodedTerminated(kUtf16, Text)));
}

bool TID3v2Tag::SetUnicodeUserDefinedTextInformationMultiple(int FrameIndex, std::string_view Description,
                                                             const std::vector<std::string>& List) {
  // One mark for all values, each terminated.
  std::string values = "\xFF\xFE";
  for (const auto& value : List) values += text::ToUtf16Bytes(value, false) + Terminator(kUtf16);
  return SetFrameData(FrameIndex, DescribedFrame(kUtf16, Description, values));
}

// The code-page text is written without a terminator.
bool TID3v2Tag::SetUserDefinedTextInformation(int FrameIndex, std::string_view Description, std::string_view Text) {
  return SetFrameData(FrameIndex, DescribedFrame(kCodePage, Description, Encoded(kCodePage, Text)));
}

bool TID3v2Tag::SetUTF8UserDefinedTextInformation(int FrameIndex, std::string_view Description,
                                                  std::string_view Text) {
  return SetFrameData(FrameIndex, DescribedFrame(kUtf8, Description, Text));
}

bool TID3v2Tag::SetUnicodeTXXXByDescription(std::string_view Description, std::string_view Text) {
  std::string ignored;
  const int index = FindTXXXByDescription(Description, ignored);
  return SetUnicodeUserDefinedTextInformation(index >= 0 ? index : AddFrame("TXXX"), Description, Text);
}

// The lookup is the same case-insensitive one as for a single text.
bool TID3v2Tag::SetUnicodeTXXXByDescriptionMultiple(std::string_view Description, const std::vector<std::string>& List) {
  std::string ignored;
  const int index = FindTXXXByDescription(Description, ignored);
  return SetUnicodeUserDefinedTextInformationMultiple(index >= 0 ? index : AddFrame("TXXX"), Description, List);
}

// --- Lists ---

bool TID3v2Tag::GetUnicodeListFrame(int FrameIndex, std::vector<std::string>& List) const {
  List.clear();
  if (!ValidIndex(FrameIndex)) return false;
  const std::string data = Frames[static_cast<size_t>(FrameIndex)].DecodedData();
  if (data.empty()) return false;
  TContentReader reader(data);
  TStringDecoder decoder(reader.Byte());
  while (!reader.AtEnd()) {
    std::string name = decoder.Next(reader);
    List.push_back(name + "=" + decoder.Next(reader));
  }
  return !List.empty();
}

// Each line splits at its first '=', so "a=b=c" gives name "a" and value "b=c"; a line without '='
// writes an empty value.
bool TID3v2Tag::SetUnicodeListFrame(int FrameIndex, const std::vector<std::string>& List) {
  std::string data = "\x01\xFF\xFE";
  for (const auto& line : List) {
    const size_t sign = std::min(line.find('='), line.size());
    const std::string_view name = std::string_view(line).substr(0, sign);
    const std::string_view value = std::string_view(line).substr(std::min(sign + 1, line.size()));
    data += text::ToUtf16Bytes(name, false) + Terminator(kUtf16) + text::ToUtf16Bytes(value, false) + Terminator(kUtf16);
  }
  return SetFrameData(FrameIndex, std::move(data));
}

// --- Ratings, counters, identifiers ---

TID3v2Popularimeter TID3v2Tag::GetPopularimeter(int FrameIndex) const {
  TID3v2Popularimeter popularimeter;
  if (!ValidIndex(FrameIndex)) return popularimeter;
  const std::string data = Frames[static_cast<size_t>(FrameIndex)].DecodedData();
  TContentReader reader(data);
  popularimeter.Email = text::FromCodePage(reader.Terminated(kCodePage));
  popularimeter.Rating = reader.Byte();
  popularimeter.PlayCounter = LowBigEndian32(reader.Rest());
  return popularimeter;
}

// The email must match exactly. Popularimeter is filled from the found index, which is -1 when
// none matched.
int TID3v2Tag::FindPopularimeter(std::string_view Email, TID3v2Popularimeter& Popularimeter) const {
  const int index = FindFrame("POPM", [&](int i) { return GetPopularimeter(i).Email == Email; });
  Popularimeter = GetPopularimeter(index);
  return index;
}

bool TID3v2Tag::SetPopularimeter(int FrameIndex, std::string_view Email, uint8_t Rating, uint32_t PlayCounter) {
  std::string data = text::ToCodePage(Email) + '\0';
  bytes::AppendU8(data, Rating);
  // A zero counter is left out; an empty rest reads back as 0.
  if (PlayCounter != 0) bytes::AppendU32BE(data, PlayCounter);
  return SetFrameData(FrameIndex, std::move(data));
}

bool TID3v2Tag::SetPopularimeterByEmail(std::string_view Email, uint8_t Rating, uint32_t PlayCounter) {
  TID3v2Popularimeter ignored;
  const int index = FindPopularimeter(Email, ignored);
  return SetPopularimeter(index >= 0 ? index : AddFrame("POPM"), Email, Rating, PlayCounter);
}

// The whole data is the counter, big-endian, with its low 32 bits kept.
uint32_t TID3v2Tag::GetPlayCount(int FrameIndex) const {
  return ValidIndex(FrameIndex) ? LowBigEndian32(Frames[static_cast<size_t>(FrameIndex)].DecodedData()) : 0;
}

bool TID3v2Tag::SetPlayCount(int FrameIndex, uint32_t PlayCount) {
  std::string data;
  bytes::AppendU32BE(data, PlayCount);
  return SetFrameData(FrameIndex, std::move(data));
}

// The identifier is kept as raw bytes.
TID3v2UFID TID3v2Tag::GetUFID(int FrameIndex) const {
  TID3v2UFID ufid;
  if (!ValidIndex(FrameIndex)) return ufid;
  const std::string data = Frames[static_cast<size_t>(FrameIndex)].DecodedData();
  TContentReader reader(data);
  ufid.OwnerIdentifier = text::FromCodePage(reader.Terminated(kCodePage));
  ufid.Identifier = reader.Rest();
  return ufid;
}

int TID3v2Tag::FindUFIDByOwnerIdentifier(std::string_view OwnerIdentifier, std::string& Identifier) const {
  const int index = FindFrame("UFID", [&](int i) { return GetUFID(i).OwnerIdentifier == OwnerIdentifier; });
  Identifier = GetUFID(index).Identifier;
  return index;
}

bool TID3v2Tag::SetUFID(int FrameIndex, std::string_view OwnerIdentifier, std::string_view Identifier) {
  return SetFrameData(FrameIndex, text::ToCodePage(OwnerIdentifier) + '\0' + std::string(Identifier));
}

bool TID3v2Tag::SetUFIDByOwnerIdentifier(std::string_view OwnerIdentifier, std::string_view Identifier) {
  std::string ignored;
  const int index = FindUFIDByOwnerIdentifier(OwnerIdentifier, ignored);
  return SetUFID(index >= 0 ? index : AddFrame("UFID"), OwnerIdentifier, Identifier);
}

// --- Lengths and times ---

bool TID3v2Tag::SetTLEN(int FrameIndex, uint32_t Milliseconds) {
  // Decimal milliseconds after an encoding byte, no terminator, e.g. 215000.
  return SetFrameData(FrameIndex, std::string(1, kCodePage) + std::to_string(Milliseconds));
}

// Fields sit at fixed offsets of "YYYY-MM-DDTHH:MM:SS"; missing ones read as 0, and a zero year,
// month or day becomes 2000, 1 or 1. "2019" gives 2019-01-01 00:00:00, while "2019-02-30" returns
// false and leaves Time unchanged.
bool TID3v2Tag::GetTime(int FrameIndex, TID3v2DateTime& Time) const {
  const std::string text = GetUnicodeText(FrameIndex);
  if (text.empty()) return false;
  const auto field = [&](size_t start, size_t length) {
    return NumberOr0(std::string_view(text).substr(std::min(start, text.size()), length));
  };
  TID3v2DateTime parsed{field(0, 4), field(5, 2), field(8, 2), field(11, 2), field(14, 2), field(17, 2)};
  if (parsed.Year == 0) parsed.Year = 2000;
  if (parsed.Month == 0) parsed.Month = 1;
  if (parsed.Day == 0) parsed.Day = 1;
  if (!IsValidDate(parsed)) return false;
  Time = parsed;
  return true;
}

bool TID3v2Tag::SetTime(int FrameIndex, const TID3v2DateTime& Time) {
  // {2019, 3, 7, 9, 5, 0} gives "2019-03-07T09:05:00".
  const std::string text = TwoDigits(Time.Year) + "-" + TwoDigits(Time.Month) + "-" + TwoDigits(Time.Day) + "T" +
                           TwoDigits(Time.Hour) + ":" + TwoDigits(Time.Minute) + ":" + TwoDigits(Time.Second);
  return SetFrameData(FrameIndex, std::string(1, kCodePage) + text);
}

// --- The library's own frame kinds ---

double TID3v2Tag::GetSEBR(int FrameIndex) const {
  if (!ValidIndex(FrameIndex)) return 0;
  const std::string data = Frames[static_cast<size_t>(FrameIndex)].DecodedData();
  const double value = data.size() >= 10 ? DecodeExtended(data) : 0;
  if (value != 0 || data.empty() || data[0] != '~') return value;
  double approximate = 0;
  std::from_chars(data.data() + 1, data.data() + data.size(), approximate);
  return approximate;
}

std::string TID3v2Tag::GetSEBRString(int FrameIndex) const {
  if (!ValidIndex(FrameIndex)) return {};
  const std::string data = Frames[static_cast<size_t>(FrameIndex)].DecodedData();
  // Text starting with '~' is returned whole, '~' included; otherwise the shortest decimal form of
  // the value, and empty for 0.
  if (!data.empty() && data[0] == '~') return text::FromCodePage(data);
  const double value = GetSEBR(FrameIndex);
  if (value == 0) return {};
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

bool TID3v2Tag::SetSEBR(int FrameIndex, double BitRate) {
  // A non-finite rate is refused and the frame left unchanged.
  return std::isfinite(BitRate) && SetFrameData(FrameIndex, EncodeExtended(BitRate));
}

int64_t TID3v2Tag::GetSEFC(int FrameIndex) const {
  if (!ValidIndex(FrameIndex)) return 0;
  const std::string data = Frames[static_cast<size_t>(FrameIndex)].DecodedData();
  int64_t value = 0;
  // The first byte is the encoding byte SetSEFC writes; digits after it that do not parse leave 0.
  if (data.size() > 1) std::from_chars(data.data() + 1, data.data() + data.size(), value);
  return value;
}

bool TID3v2Tag::SetSEFC(int FrameIndex, int64_t Value) {
  return SetFrameData(FrameIndex, std::string(1, kCodePage) + std::to_string(Value));
}

bool TID3v2Tag::GetAlbumColors(int FrameIndex, uint32_t& TitleColor, uint32_t& TextColor) const {
  TitleColor = TextColor = 0;
  if (!ValidIndex(FrameIndex)) return false;
  const std::string data = Frames[static_cast<size_t>(FrameIndex)].DecodedData();
  // Two little-endian 32-bit colours; shorter data gives false with both zero.
  if (data.size() < 8) return false;
  TitleColor = bytes::U32LE(data.data());
  TextColor = bytes::U32LE(data.data() + 4);
  return true;
}

bool TID3v2Tag::SetAlbumColors(int FrameIndex, uint32_t TitleColor, uint32_t TextColor) {
  std::string data;
  bytes::AppendU32LE(data, TitleColor);
  bytes::AppendU32LE(data, TextColor);
  return SetFrameData(FrameIndex, std::move(data));
}

bool TID3v2Tag::GetSampleCache(int FrameIndex, std::vector<TID3v2SampleCache>& Samples, uint32_t& Channels) const {
  Samples.clear();
  Channels = 0;
  if (!ValidIndex(FrameIndex)) return false;
  const std::string data = Frames[static_cast<size_t>(FrameIndex)].DecodedData();
  // Header: 4-byte signature, version byte, 4-byte record size that must equal
  // sizeof(TID3v2SampleCache), 4-byte channel count.
  constexpr size_t kHeaderSize = 13;
  if (data.size() < kHeaderSize || bytes::U32LE(data.data()) != kSampleCacheSignature ||
      bytes::U32LE(data.data() + 5) != sizeof(TID3v2SampleCache))
    return false;
  Channels = bytes::U32LE(data.data() + 9);
  // A trailing partial record is ignored; a header with no records still returns true.
  for (size_t at = kHeaderSize; at + sizeof(TID3v2SampleCache) <= data.size(); at += sizeof(TID3v2SampleCache)) {
    TID3v2SampleCache sample;
    std::memcpy(sample.data(), data.data() + at, sample.size());
    Samples.push_back(sample);
  }
  return true;
}

bool TID3v2Tag::SetSampleCache(int FrameIndex, const std::vector<TID3v2SampleCache>& Samples, uint32_t Channels) {
  std::string data;
  bytes::AppendU32LE(data, kSampleCacheSignature);
  bytes::AppendU8(data, kSampleCacheVersion);
  bytes::AppendU32LE(data, sizeof(TID3v2SampleCache));
  bytes::AppendU32LE(data, Channels);
  for (const auto& sample : Samples) data.append(reinterpret_cast<const char*>(sample.data()), sample.size());
  // The frame is compressed after its data is set; false when either step fails.
  return SetFrameData(FrameIndex, std::move(data)) && Frames[static_cast<size_t>(FrameIndex)].Compress();
}

}  // namespace bd
