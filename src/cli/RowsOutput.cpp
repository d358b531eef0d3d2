#include "cli/RowsOutput.h"

#include <nlohmann/json.hpp>

#include <unicode/utf8.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

namespace bd::cli {
namespace {

void PrintLine(std::string_view first, const std::vector<std::string_view>& rest) {
  std::string line(first);
  for (const std::string_view cell : rest) line.append("\t").append(cell);
  line += '\n';
  std::fputs(line.c_str(), stdout);
}

// The escapes the json library writes: short ones where JSON has them, "\u00xx" for
// other control characters; every other byte stands as it is.
std::string_view ShortEscape(char c) {
  switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: return {};
  }
}

bool NeedsEscape(char c) { return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\'; }

// True when none of the eight bytes of `word` is beyond ASCII, a control character, '"'
// or '\\': the word is written as it is.
bool IsPlainWord(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
  const auto hasZeroByte = [](uint64_t w) { return (w - kOnes) & ~w & kHighs; };
  const uint64_t special = (word & kHighs) | ((word - 0x20 * kOnes) & ~word & kHighs) |
                           hasZeroByte(word ^ ('"' * kOnes)) | hasZeroByte(word ^ ('\\' * kOnes));
  return special == 0;
}

void AppendEscape(std::string& out, char c) {
  if (const std::string_view escape = ShortEscape(c); !escape.empty()) {
    out += escape;
    return;
  }
  char code[8];
  std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(c));
  out += code;
}

// Escapes and checks the UTF-8 in one pass; false, with `out` as it was, at the first
// faulty sequence.
bool AppendValidJsonText(std::string& out, std::string_view text) {
  const size_t start = out.size();
  out += '"';
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t plain = 0;
  int32_t i = 0;
  while (i < length) {
    if (length - i >= 8) {
      uint64_t word;
      std::memcpy(&word, bytes + i, sizeof word);
      if (IsPlainWord(word)) {
        i += 8;
        continue;
      }
    }
    if (bytes[i] >= 0x80) {
      // Two-byte characters (Cyrillic, accented Latin) are most of the text beyond ASCII.
      if (i + 1 < length && bytes[i] >= 0xC2 && bytes[i] <= 0xDF && (bytes[i + 1] & 0xC0) == 0x80) {
        i += 2;
        continue;
      }
      UChar32 c;
      U8_NEXT(bytes, i, length, c);
      if (c >= 0) continue;
      out.resize(start);
      return false;
    }
    if (NeedsEscape(text[static_cast<size_t>(i)])) {
      out.append(text.data() + plain, static_cast<size_t>(i - plain));
      AppendEscape(out, text[static_cast<size_t>(i)]);
      plain = i + 1;
    }
    ++i;
  }
  out.append(text.data() + plain, static_cast<size_t>(length - plain));
  out += '"';
  return true;
}

void AppendJsonText(std::string& out, std::string_view text) {
  // Faulty UTF-8 is rare: the library itself decides what becomes U+FFFD.
  if (!AppendValidJsonText(out, text))
    out += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Members of JSON objects, written as they come.
class TJsonWriter {
 public:
  explicit TJsonWriter(std::string& out) : out_(out) {}

  void BeginObject() {
    out_ += '{';
    first_ = true;
  }
  void BeginObject(std::string_view key) {
    Key(key);
    BeginObject();
  }
  void EndObject() {
    out_ += '}';
    first_ = false;
  }
  void Text(std::string_view key, std::string_view value) {
    Key(key);
    AppendJsonText(out_, value);
  }
  void Integer(std::string_view key, int64_t value) {
    Key(key);
    char digits[24];
    const auto written = std::to_chars(std::begin(digits), std::end(digits), value);
    out_.append(digits, written.ptr);
  }
  // The library's shortest form that reads back as the same number ("20.0", "1e+20", "null").
  void Number(std::string_view key, double value) {
    Key(key);
    out_ += nlohmann::json(value).dump();
  }

 private:
  void Key(std::string_view key) {
    if (!first_) out_ += ',';
    first_ = false;
    out_.append("\"").append(key).append("\":");
  }

  std::string& out_;
  bool first_ = true;
};

}  // namespace

void PrintSelectedRows(const TListView& view) {
  const auto& columns = view.Columns();
  if (!columns.empty()) PrintLine(columns.front(), {columns.begin() + 1, columns.end()});
  for (int i = 0; i < view.Count(); ++i) {
    if (!view.Item(i).Selected) continue;
    const TSubItems texts = view.SubItems(i);
    PrintLine(view.Cell(i, 0), {texts.begin(), texts.end()});
  }
}

void AppendSongJson(const TSong& song, std::string& line) {
  TJsonWriter json(line);
  json.BeginObject();
  json.Text("file", song.FileName);
  json.Text("title", song.Title);
  json.Text("artist", song.Artist);
  json.Text("album", song.Album);
  json.Text("year", song.Year);
  json.Text("track", song.Track);
  json.Text("genre", song.Genre);
  json.Text("comment", song.Comment);
  json.Text("composer", song.Composer);
  json.Text("band", song.Band);
  json.Text("copyright", song.Copyright);
  json.Text("url", song.URL);
  json.Text("encoder", song.Encoder);
  json.Text("publisher", song.Publisher);
  json.Text("lyrics", song.Lyrics);
  const TSongPerformance& p = song.Performance;
  json.BeginObject("performance");
  json.Integer("filesize", p.FileSize);
  json.Number("duration", p.Duration);
  json.Integer("bitrate", p.BitRateInt);
  json.Text("bitrate_text", p.BitRate);
  json.Text("samplerate", p.SampleRate);
  json.Text("channel", p.Channel);
  json.Text("encoder", p.Encoder);
  json.EndObject();
  json.EndObject();
}

}  // namespace bd::cli
