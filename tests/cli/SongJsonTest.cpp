// Songs as lines of JSON: written field by field, they must be the very bytes the json
// library writes for the same object, faulty UTF-8 and control characters included.

#include "cli/RowsOutput.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace bd::cli {
namespace {

using namespace std::string_literals;

// Builds the reference object with ordered_json, so the keys keep the order they are listed in
// here, and AppendSongJson must write them in that same order. The performance numbers go in as
// JSON numbers, and every TCompactText goes in through str().
nlohmann::ordered_json LibraryObject(const TSong& song) {
  const TSongPerformance& p = song.Performance;
  return {
      {"file", song.FileName.str()},        {"title", song.Title.str()},         {"artist", song.Artist.str()},
      {"album", song.Album.str()},          {"year", song.Year.str()},           {"track", song.Track.str()},
      {"genre", song.Genre.str()},          {"comment", song.Comment.str()},     {"composer", song.Composer.str()},
      {"band", song.Band.str()},            {"copyright", song.Copyright.str()}, {"url", song.URL.str()},
      {"encoder", song.Encoder.str()},      {"publisher", song.Publisher.str()}, {"lyrics", song.Lyrics.str()},
      {"performance",
       {{"filesize", p.FileSize},
        {"duration", p.Duration},
        {"bitrate", p.BitRateInt},
        {"bitrate_text", p.BitRate.str()},
        {"samplerate", p.SampleRate.str()},
        {"channel", p.Channel.str()},
        {"encoder", p.Encoder.str()}}},
  };
}

// The line starts with a prefix, so the check also proves that AppendSongJson appends to the
// string instead of replacing it. The reference is dumped compact (indent -1) with non-ASCII bytes
// left unescaped and invalid UTF-8 replaced by U+FFFD, so the writer must match that handling byte
// for byte.
void ExpectAsTheLibraryWrites(const TSong& song) {
  std::string line = "before ";
  AppendSongJson(song, line);
  EXPECT_EQ(line, "before " + LibraryObject(song).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// Every text field, each with a different text, so that a field written in the wrong
// place shows.
TSong SongOf(const std::vector<std::string>& texts, size_t first) {
  // All 19 text fields, the performance ones included, are filled by rotation: texts[first] goes
  // to FileName, texts[first + 1] to Title, and so on, wrapping at the end of the vector. For
  // example, with 19 texts and first = 3, FileName gets texts[3] and Performance.Encoder gets
  // texts[2].
  TSong song;
  TCompactText* fields[] = {&song.FileName, &song.Title,     &song.Artist, &song.Album,     &song.Year,
                            &song.Track,    &song.Genre,     &song.Comment, &song.Composer, &song.Band,
                            &song.Copyright, &song.URL,      &song.Encoder, &song.Publisher, &song.Lyrics,
                            &song.Performance.BitRate, &song.Performance.SampleRate, &song.Performance.Channel,
                            &song.Performance.Encoder};
  for (size_t i = 0; i < std::size(fields); ++i) *fields[i] = texts[(first + i) % texts.size()];
  return song;
}

TEST(SongJson, TextsOfEveryKindAreWrittenAsTheJsonLibraryWritesThem) {
  // There are exactly 19 texts, one for each field. The nul line uses the s suffix so the embedded
  // NUL stays inside the string instead of ending the literal.
  const std::vector<std::string> texts = {
      "",
      "plain",
      "Ночь солнце дорога",
      "quote \" and back\\slash",
      "nul \0, \x01, \x1f and \x7f"s,
      "\b\f\n\r\t",
      "\xff",
      "cut at the end \xc3",
      "\xc3( a lead byte without its trail",
      "\xed\xa0\x80 a surrogate",
      "\xf4\x90\x80\x80 beyond U+10FFFF",
      "\xe0\x80\xaf overlong",
      "\xe2\x82 cut short, then text",
      "\xf0\x9f\x8e\xb5 a note",
      "Windows-1251: \xcd\xee\xf7\xfc",
      // Longer texts, read eight bytes at a time: each mark at a different place in a word.
      "a plain text long enough for words\", 1\\2\n and the tail after them",
      "Наутилус Помпилиус — Прогулки по воде (1993)",
      "twenty-three plain byte\x7f, then \x80 in the third word",
      "sixteen plain by\xc3\xa9, then a cut lead at the end of a word: \xe2\x82",
  };
  // With 19 texts and 19 fields, the 19 rotations put every text into every field exactly once.
  for (size_t first = 0; first < texts.size(); ++first) {
    SCOPED_TRACE(first);
    ExpectAsTheLibraryWrites(SongOf(texts, first));
  }
}

TEST(SongJson, NumbersAreWrittenAsTheJsonLibraryWritesThem) {
  // Covers negative zero, large and tiny exponents, a value with many digits, and NaN and
  // infinity, which the json library writes as null.
  const double durations[] = {0.0, 20.035916666666665, 180.0, -0.0, 1e21, 1e-7, 0.1, 1234567.891,
                              std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
  for (const double duration : durations) {
    SCOPED_TRACE(duration);
    TSong song;
    song.Performance.Duration = duration;
    // 5 << 40 does not fit in 32 bits, so narrowing of the file size would show. BitRateInt of -1
    // covers a negative integer.
    song.Performance.FileSize = int64_t{5} << 40;
    song.Performance.BitRateInt = -1;
    ExpectAsTheLibraryWrites(song);
  }
}

// Random bytes, most of them where UTF-8 and JSON escapes have their edges.
TEST(SongJson, RandomBytesAreWrittenAsTheJsonLibraryWritesThem) {
  // The fixed seed gives the same texts on every run, so a failure can be reproduced.
  std::mt19937 random(28);
  // The s suffix keeps the leading NUL. "aZ" is a separate literal because otherwise the hex
  // escape \xff would go on to absorb the 'a'.
  const std::string edges = "\0\x1f \"\\\x7f\x80\xbf\xc0\xc2\xdf\xe0\xed\xef\xf0\xf4\xf5\xff" "aZ"s;
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; ++i) {
    // Lengths run from 0 to 23 bytes, so both empty texts and texts longer than one eight-byte
    // read occur.
    std::string text(random() % 24, '\0');
    // About one byte in three is fully random; the others are drawn from the edge bytes.
    for (char& c : text) c = random() % 3 == 0 ? static_cast<char>(random()) : edges[random() % edges.size()];
    texts.push_back(text);
  }
  // The step of 19 equals the field count, so each song takes a fresh run of consecutive texts,
  // wrapping only for the last start.
  for (size_t first = 0; first < texts.size(); first += 19) {
    SCOPED_TRACE(first);
    ExpectAsTheLibraryWrites(SongOf(texts, first));
  }
}

}  // namespace
}  // namespace bd::cli
