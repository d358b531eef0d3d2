#include "cli/RowsOutput.h"

#include "base/Text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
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

bool IsValidUtf8(std::string_view text) {
  const auto firstNonAscii = std::find_if(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; });
  return firstNonAscii == text.end() || text::IsValidUtf8(text.substr(static_cast<size_t>(firstNonAscii - text.begin())));
}

void AppendJsonText(std::string& out, std::string_view text) {
  // Faulty UTF-8 is rare: the library itself decides what becomes U+FFFD.
  if (!IsValidUtf8(text)) {
    out += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return;
  }
  out += '"';
  size_t plain = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!NeedsEscape(text[i])) continue;
    out.append(text, plain, i - plain);
    plain = i + 1;
    if (const std::string_view escape = ShortEscape(text[i]); !escape.empty()) {
      out += escape;
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(text[i]));
      out += code;
    }
  }
  out.append(text, plain);
  out += '"';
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
    out_ += std::to_string(value);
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
