// Several comments of one name in FLAC, Ogg Vorbis and Opus songs: they read as the lines
// of one field; a field written back as it was read keeps its values, and a field set
// to one value leaves one comment of its name.

#include "formats/FlacTagLibrary.h"
#include "formats/OggVorbisAndOpusTagLibrary.h"
#include "formats/VorbisFixtures.h"
#include "model/MetaData.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace bd {
namespace {

using TLines = std::vector<std::string>;

std::string Flac(const TLines& comments) {
  return test::NativeFlac({{kFlacVorbisComment, test::CommentList("reference libFLAC 1.4.2 20221022", comments)},
                           {kFlacPadding, std::string(500, '\0')}});
}
std::string Vorbis(const TLines& comments) { return test::VorbisFile(comments).Bytes(); }
std::string Opus(const TLines& comments) { return test::OpusFile(comments).Bytes(); }

TLines FlacComments(const std::string& path) {
  TFlacTag tag;
  tag.LoadFromFile(path);
  TLines comments;
  for (const TVorbisComment& comment : tag.Tags) comments.push_back(comment.Name + "=" + comment.Stream);
  return comments;
}

TLines OggComments(const std::string& path) {
  TOpusTag tag;
  tag.LoadFromFile(path);
  TLines comments;
  for (const TOpusTagFrame& frame : tag.Frames) comments.push_back(frame.Name + "=" + frame.Stream);
  return comments;
}

struct TKind {
  const char* name;
  std::string (*make)(const TLines& comments);
  TLines (*comments)(const std::string& path);
};

const TKind kKinds[] = {
    {"song.flac", Flac, FlacComments},
    {"vorbis.ogg", Vorbis, OggComments},
    {"song.opus", Opus, OggComments},
};

// The comments of those names, in file order.
TLines Named(const TLines& comments, const TLines& names) {
  TLines named;
  for (const std::string& comment : comments)
    for (const std::string& name : names)
      if (comment.starts_with(name + "=")) named.push_back(comment);
  return named;
}

const TLines kComments = {"ARTIST=Кино",       "TITLE=Группа крови", "artist=Виктор Цой", "ARTIST=",
                          "COMMENT=Первый",    "GENRE=Rock",         "COMMENT=Второй\r\nв две строки",
                          "LYRICS=Тёплое место,\r\nно улицы ждут"};

TEST(CommentFields, SeveralCommentsOfANameReadAsLines) {
  test::TTempDir dir;
  for (const TKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    TSong song;
    ASSERT_TRUE(ReadSong(dir.WriteFile(kind.name, kind.make(kComments)), song));
    EXPECT_EQ(song.Artist, "Кино\r\nВиктор Цой");
    EXPECT_EQ(song.Title, "Группа крови");
    EXPECT_EQ(song.Comment, "Первый\r\nВторой\r\nв две строки");
    EXPECT_EQ(song.Lyrics, "Тёплое место,\r\nно улицы ждут");
  }
}

// Comments and lyrics are texts of lines: each is one comment, so several comments merge
// into one.
TEST(CommentFields, KeptFieldsKeepTheirValuesAndSetFieldsStandAlone) {
  test::TTempDir dir;
  for (const TKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    const std::string path = dir.WriteFile(kind.name, kind.make(kComments));
    TSong song;
    ASSERT_TRUE(ReadSong(path, song));
    ASSERT_TRUE(WriteSong(path, song)) << LastWriteError();
    TLines comments = kind.comments(path);
    EXPECT_EQ(comments.front(), "ARTIST=Кино");
    EXPECT_EQ(Named(comments, {"ARTIST", "TITLE", "COMMENT", "LYRICS"}),
              (TLines{"ARTIST=Кино", "ARTIST=Виктор Цой", "TITLE=Группа крови", "COMMENT=Первый\r\nВторой\r\nв две строки",
                      "LYRICS=Тёплое место,\r\nно улицы ждут"}));

    song.Artist = "Ария";
    song.Genre = "Heavy metal\r\nHard rock";
    ASSERT_TRUE(WriteSong(path, song)) << LastWriteError();
    comments = kind.comments(path);
    EXPECT_EQ(comments.front(), "ARTIST=Ария");
    EXPECT_EQ(Named(comments, {"ARTIST", "GENRE"}), (TLines{"ARTIST=Ария", "GENRE=Heavy metal", "GENRE=Hard rock"}));
    TSong read;
    ASSERT_TRUE(ReadSong(path, read));
    EXPECT_EQ(read.Artist, "Ария");
    EXPECT_EQ(read.Genre, song.Genre);
  }
}

}  // namespace
}  // namespace bd
