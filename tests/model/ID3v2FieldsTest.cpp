// Which ID3v2 frames hold a song's year and comment, for reading and for writing.

#include "formats/ID3v2Library.h"
#include "model/SongFormats.h"

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace bd {
namespace {

using TFrameTexts = std::map<std::string, std::vector<std::string>>;

// The texts of the date frames, by identifier.
TFrameTexts DateFrames(const TID3v2Tag& tag) {
  // The texts are keyed by identifier, in frame order, and every other frame is ignored. Comparing
  // the whole map catches a leftover frame of either kind as well as a missing one.
  TFrameTexts texts;
  for (int i = 0; i < tag.FrameCount(); ++i) {
    const TFrameID& id = tag.Frames[static_cast<size_t>(i)].ID;
    const std::string name(id.begin(), id.end());
    if (name == "TYER" || name == "TDRC") texts[name].push_back(tag.GetUnicodeText(i));
  }
  return texts;
}

// The tag is changed in place, so callers can inspect its frames afterwards. The song is read back
// into a fresh TSong, so only what the tag now holds is checked.
TSong WrittenAndReadBack(TID3v2Tag& tag, const TSong& song) {
  EXPECT_TRUE(SetID3v2Fields(tag, song));
  TSong read;
  ReadID3v2Fields(tag, read);
  return read;
}

// Before holds the date frames put into the tag, Read is the year read from them, and
// AfterWriting2010 is every date frame left after writing "2010".
struct TYearCase {
  const char* Name;
  uint8_t Version;
  TFrameTexts Before;
  std::string Read;
  TFrameTexts AfterWriting2010;
};

// A 2.4 tag ends up with TDRC alone, and any TYER is removed. A 2.3 tag writes TYER and overwrites
// an existing TDRC with the year instead of dropping it. When reading, TYER wins over TDRC, so
// "2.4 with both" reads 1990.
TEST(ID3v2Fields, YearIsWrittenWhereTheTagsVersionKeepsIt) {
  const TYearCase cases[] = {
      {"2.4 without a date", 4, {}, "", {{"TDRC", {"2010"}}}},
      {"2.4 with a full date", 4, {{"TDRC", {"2004-05-06"}}}, "2004-05-06", {{"TDRC", {"2010"}}}},
      {"2.4 with a stray TYER", 4, {{"TYER", {"1990"}}}, "1990", {{"TDRC", {"2010"}}}},
      {"2.4 with both", 4, {{"TYER", {"1990"}}, {"TDRC", {"2004-05-06"}}}, "1990", {{"TDRC", {"2010"}}}},
      {"2.3 without a date", 3, {}, "", {{"TYER", {"2010"}}}},
      {"2.3 with TYER", 3, {{"TYER", {"1990"}}}, "1990", {{"TYER", {"2010"}}}},
      {"2.3 with a TDRC too", 3, {{"TDRC", {"2004-05-06"}}}, "2004-05-06", {{"TYER", {"2010"}}, {"TDRC", {"2010"}}}},
  };
  for (const TYearCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TID3v2Tag tag;
    tag.MajorVersion = c.Version;
    // Each entry makes one frame from its first text only.
    for (const auto& [id, texts] : c.Before) tag.SetUnicodeText(tag.AddFrame(id), texts.front());

    TSong song;
    ReadID3v2Fields(tag, song);
    EXPECT_EQ(song.Year, c.Read);
    song.Year = "2010";
    EXPECT_EQ(WrittenAndReadBack(tag, song).Year, "2010");
    EXPECT_EQ(DateFrames(tag), c.AfterWriting2010);
  }
}

// Writing a song whose year is unchanged keeps the full date "2004-05-06" instead of cutting it
// down to a year.
TEST(ID3v2Fields, FullDateOfAVersion24TagSurvivesAWriteOfOtherFields) {
  TID3v2Tag tag;
  tag.MajorVersion = 4;
  tag.SetUnicodeText("TDRC", "2004-05-06");
  TSong song;
  ReadID3v2Fields(tag, song);
  song.Title = "changed";
  EXPECT_EQ(WrittenAndReadBack(tag, song).Year, "2004-05-06");
  EXPECT_EQ(DateFrames(tag), (TFrameTexts{{"TDRC", {"2004-05-06"}}}));
}

struct TComment {
  std::string Language;
  std::string Description;
  std::string Text;
  bool operator==(const TComment&) const = default;
};

// Every COMM frame that would be saved, in order.
std::vector<TComment> Comments(const TID3v2Tag& tag) {
  std::vector<TComment> comments;
  for (int i = 0; i < tag.FrameCount(); ++i) {
    const TID3v2Frame& frame = tag.Frames[static_cast<size_t>(i)];
    // Zero-size frames are skipped because they are not saved.
    if (frame.ID != MakeFrameID("COMM") || frame.Size() == 0) continue;
    const TID3v2Content content = tag.GetUnicodeComment(i);
    comments.push_back({std::string(content.LanguageID.begin(), content.LanguageID.end()), content.Description,
                        content.Text});
  }
  return comments;
}

// This lets gtest print failing TComment values as language/description/text.
void PrintTo(const TComment& c, std::ostream* out) { *out << c.Language << "/" << c.Description << "/" << c.Text; }

struct TCommentCase {
  const char* Name;
  std::vector<TComment> Before;
  std::string Read;
  std::vector<TComment> AfterWritingNew;
};

// The comment is the first COMM frame with an empty description, whatever its language. Writing
// keeps that frame's language and position, removes later undescribed frames of the same language,
// and leaves described frames and other languages alone. With only described frames, the first
// one's text is read, and the write appends a new "eng" frame.
TEST(ID3v2Fields, CommentIsTheFrameWithoutADescriptionAndHasNoTwins) {
  const TComment norm{"eng", "iTunNORM", " 00000A1B 00000A1B"};
  const TCommentCase cases[] = {
      {"none", {}, "", {{"eng", "", "new"}}},
      {"after a described one", {norm, {"eng", "", "old"}}, "old", {norm, {"eng", "", "new"}}},
      {"only described ones: the first is shown, none is replaced",
       {norm, {"eng", "iTunPGAP", "0"}},
       norm.Text,
       {norm, {"eng", "iTunPGAP", "0"}, {"eng", "", "new"}}},
      {"any language; the frame keeps its own",
       {{"fre", "", "vieux"}, {"eng", "", "old"}},
       "vieux",
       {{"fre", "", "new"}, {"eng", "", "old"}}},
      {"twins of the written one go",
       {{"eng", "", "old"}, norm, {"eng", "", "twin"}, {"eng", "", "another twin"}},
       "old",
       {{"eng", "", "new"}, norm}},
  };
  for (const TCommentCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TID3v2Tag tag;
    for (const TComment& comment : c.Before)
      tag.SetUnicodeComment(tag.AddFrame("COMM"), comment.Text, comment.Description, comment.Language);

    TSong song;
    ReadID3v2Fields(tag, song);
    EXPECT_EQ(song.Comment, c.Read);
    song.Comment = "new";
    EXPECT_EQ(WrittenAndReadBack(tag, song).Comment, "new");
    EXPECT_EQ(Comments(tag), c.AfterWritingNew);
  }
}

// A frame whose header claimed no data (it is not saved) cannot hold the comment.
TEST(ID3v2Fields, EmptyCommentFrameIsPassedOver) {
  // This frame has no data, so reading passes over it and the comment comes from the second frame.
  TID3v2Tag tag;
  tag.AddFrame("COMM");
  tag.SetUnicodeComment(tag.AddFrame("COMM"), "old", "", "eng");
  TSong song;
  ReadID3v2Fields(tag, song);
  EXPECT_EQ(song.Comment, "old");

  song.Comment = "new";
  ASSERT_TRUE(SetID3v2Fields(tag, song));
  EXPECT_EQ(Comments(tag), (std::vector<TComment>{{"eng", "", "new"}}));
}

}  // namespace
}  // namespace bd
