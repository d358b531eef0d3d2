// The frame list that the Vorbis comment, Opus and APEv2 tags share: the values of a name
// read as lines, and every frame of a name replaced by one frame per value.

#include "formats/APEv2Library.h"
#include "formats/FlacTagLibrary.h"
#include "formats/OggVorbisAndOpusTagLibrary.h"

#include <gtest/gtest.h>

namespace bd {
namespace {

using TLines = std::vector<std::string>;

template <typename TFrame>
TLines Frames(const TTagFrameList<TFrame>& list) {
  TLines out;
  for (const TFrame& frame : list) {
    EXPECT_EQ(frame.Index, static_cast<int>(out.size())) << frame.Name;
    out.push_back(frame.Name + "=" + frame.Stream);
  }
  return out;
}

TEST(TagFrames, ValueLinesAndTheirJoin) {
  const struct {
    const char* text;
    TLines values;
  } cases[] = {
      {"", {""}},
      {"\r\n", {""}},
      {"Кино", {"Кино"}},
      {"Кино\r\nВиктор Цой", {"Кино", "Виктор Цой"}},
      {"\r\na\r\n\r\nb\r\n", {"a", "b"}},
      {"a\rb\nc", {"a\rb\nc"}},  // only a carriage return and line feed pair parts values
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(ValueLines(c.text), c.values);
  }
  EXPECT_EQ(JoinValueLines({"a", "", "b", ""}), "a\r\nb");
  EXPECT_EQ(JoinValueLines({}), "");
}

// Each engine's text of a frame: FLAC drops zero bytes, APEv2 reads 8-bit text, frames
// that hold no text give none.
TEST(TagFrames, ValuesOfANameAreTheTextsOfAllItsFramesAsLines) {
  TFlacTag flac;
  flac.AddTextTag("ARTIST", "Кино");
  flac.AddTextTag("TITLE", "Группа крови");
  const char kZeroInside[] = "Виктор\0 Цой";
  flac.AddTextTag("artist", std::string(kZeroInside, sizeof kZeroInside - 1));
  flac.AddTag("ARTIST");  // no value
  EXPECT_EQ(flac.Tags.ValuesOf("Artist"), "Кино\r\nВиктор Цой");
  EXPECT_EQ(flac.Tags.ValuesOf("ALBUM"), "");
  EXPECT_EQ(flac.ReadFrameByNameAsText("artist"), "Кино");

  TOpusTag opus;
  opus.AddTextFrame("GENRE", "Rock");
  opus.AddFrame("GENRE").Stream = "cGljdHVyZQ==";  // a frame of no text format
  opus.AddTextFrame("GENRE", "");
  opus.AddTextFrame("GENRE", "Post-punk");
  EXPECT_EQ(opus.Frames.ValuesOf("genre"), "Rock\r\nPost-punk");

  TAPEv2Tag ape;
  ape.AddTextFrame("Artist", "\xCA\xE8\xED\xEE");  // Windows-1251
  ape.AddTextFrame("ARTIST", "Ария");
  EXPECT_EQ(ape.Frames.ValuesOf("artist"), "Кино\r\nАрия");
}

TEST(TagFrames, SetValuesReplacesEveryFrameOfTheNameWhereTheFirstStood) {
  const TLines start = {"A=1", "Title=old", "B=2", "TITLE=older", "C=3"};
  const struct {
    const char* name;
    TLines values;
    TLines frames;
  } cases[] = {
      {"TITLE", {"new"}, {"A=1", "Title=new", "B=2", "C=3"}},
      {"title", {"x", "y"}, {"A=1", "Title=x", "Title=y", "B=2", "C=3"}},
      {"TITLE", {}, {"A=1", "B=2", "C=3"}},
      {"Genre", {"Rock", "Pop"}, {"A=1", "Title=old", "B=2", "TITLE=older", "C=3", "Genre=Rock", "Genre=Pop"}},
      {"a", {""}, {"A=", "Title=old", "B=2", "TITLE=older", "C=3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + testing::PrintToString(c.values));
    TOpusTag tag;
    for (const std::string& frame : start) {
      const size_t equals = frame.find('=');
      tag.AddTextFrame(frame.substr(0, equals), frame.substr(equals + 1));
    }
    tag.Frames.SetValues(c.name, c.values);
    EXPECT_EQ(Frames(tag.Frames), c.frames);
    for (const TOpusTagFrame& frame : tag.Frames) EXPECT_EQ(frame.Format, otffText) << frame.Name;
  }
}

}  // namespace
}  // namespace bd
