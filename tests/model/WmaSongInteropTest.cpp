// WMA songs that ffmpeg and mutagen made, written by bdtag set: mutagen, TagLib, ffprobe
// and bdtag show each read one value of every field written, ours, the fields not
// written keep theirs, and the audio stays the same.

#include "base/Text.h"
#include "model/SongFixtures.h"
#include "TagLibReader.h"
#include "TestSupport.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <map>

#include <gtest/gtest.h>

namespace bd {
namespace {

using test::RunProgram;
using Values = std::vector<std::string>;

// Every attribute as mutagen reads it, names as stored: the Content Description's texts
// and the values of the same name in the other objects come under one name.
constexpr const char* kMutagenDump = R"(
import json, sys
from mutagen.asf import ASF
tags = ASF(sys.argv[1]).tags
print(json.dumps({key: [str(v) for v in tags[key]] for key in set(tags.keys())}))
)";

// Several values as mutagen stores them: the first in the Content Description or the
// Extended Content Description, the others in the Metadata Library.
constexpr const char* kMutagenSeveralValues = R"(
import sys
from mutagen.asf import ASF
f = ASF(sys.argv[1])
f["Author"] = ["Первый", "Второй"]
f["Description"] = ["Один", "Два"]
f["WM/Year"] = ["2001", "2002"]
f["WM/Genre"] = ["Rock", "Jazz"]
f["WM/Composer"] = ["C1", "C2", "C3"]
f["WM/AlbumTitle"] = ["Альбом", "Второй альбом"]
f.save()
)";

class WmaSongInteropTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1); }
  void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }

  // A tone from ffmpeg, with the tags given as ffmpeg's -metadata arguments.
  std::string MakeWma(const std::vector<std::string>& metadata) {
    const std::string path = dir_ / "song.wma";
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=2",
                                     "-c:a", "wmav2"};
    for (const std::string& item : metadata) argv.insert(argv.end(), {"-metadata", item});
    argv.push_back(path);
    const auto made = RunProgram(argv);
    EXPECT_EQ(made.ExitCode, 0) << made.Err;
    return path;
  }

  static void Bdtag(std::vector<std::string> args) {
    args.insert(args.begin(), BD_BDTAG_PATH);
    const auto result = RunProgram(args);
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
  }

  static nlohmann::json Show(const std::string& file) {
    const auto result = RunProgram({BD_BDTAG_PATH, "show", "--json", file});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    return nlohmann::json::parse(result.Out);
  }

  // The values mutagen reads under the name in any letter case, as ffmpeg keeps copies
  // under lower-case names.
  static Values Mutagen(const std::string& file, const std::string& name) {
    const auto result = RunProgram({test::kSystemPython, "-c", kMutagenDump, file});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    const nlohmann::json tags = nlohmann::json::parse(result.Out);
    Values values;
    for (const auto& [key, found] : tags.items())
      if (text::EqualsNoCase(key, name)) values.insert(values.end(), found.begin(), found.end());
    return values;
  }

  static std::map<std::string, std::string> Ffprobe(const std::string& file) {
    const auto result = RunProgram({"ffprobe", "-v", "error", "-show_entries", "format_tags", "-of", "json", file});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    return nlohmann::json::parse(result.Out)["format"].value("tags", std::map<std::string, std::string>());
  }

  test::TTempDir config_;
  test::TTempDir dir_;
};

#define REQUIRE_TOOLS_OR_SKIP()         \
  do {                                  \
    BD_REQUIRE_TOOL_OR_SKIP("ffmpeg");  \
    BD_REQUIRE_TOOL_OR_SKIP("ffprobe"); \
    BD_REQUIRE_MUTAGEN_OR_SKIP();       \
  } while (0)

// ffmpeg keeps the comment in an extended descriptor "Description" only, and copies the
// title and the copyright into lower-case descriptors that it reads back over the
// Content Description's.
TEST_F(WmaSongInteropTest, TheCommentFfmpegWroteIsKeptAndEveryWrittenFieldShowsOneValue) {
  REQUIRE_TOOLS_OR_SKIP();
  const std::string file = MakeWma({"title=Песня", "artist=Исполнитель", "copyright=(c) Лейбл",
                                    "comment=Комментарий", "album=Альбом"});
  const std::string md5 = test::DecodedAudioMD5(file);
  ASSERT_FALSE(md5.empty());
  EXPECT_EQ(Show(file)["comment"], "Комментарий");

  Bdtag({"set", "--title", "Новая песня", file});
  EXPECT_EQ(Show(file)["comment"], "Комментарий");
  EXPECT_EQ(Mutagen(file, "Description"), Values{"Комментарий"});
  EXPECT_EQ(Mutagen(file, "Title"), Values{"Новая песня"});

  const std::string cover = dir_.WriteFile("cover.jpg", test::Jpeg(64, 64));
  Bdtag({"set", "--comment", "Новый комментарий", "--artist", "Новый исполнитель", "--copyright", "(c) Новый",
         "--year", "2024", "--cover", cover, file});
  const nlohmann::json shown = Show(file);
  const test::TTagLibProperties taglib = test::TagLibProperties(file);
  const std::map<std::string, std::string> probed = Ffprobe(file);
  const struct {
    const char* Attribute;
    const char* TagLib;
    const char* Ffprobe;
    const char* Shown;
    std::string Value;
  } written[] = {
      {"Title", "TITLE", "title", "title", "Новая песня"},
      {"Description", "COMMENT", "comment", "comment", "Новый комментарий"},
      {"Author", "ARTIST", "artist", "artist", "Новый исполнитель"},
      {"Copyright", "COPYRIGHT", "copyright", "copyright", "(c) Новый"},
      {"WM/Year", "DATE", "WM/Year", "year", "2024"},
  };
  for (const auto& field : written) {
    SCOPED_TRACE(field.Attribute);
    EXPECT_EQ(Mutagen(file, field.Attribute), Values{field.Value});
    EXPECT_EQ(taglib.count(field.TagLib) ? taglib.at(field.TagLib) : Values(), Values{field.Value});
    EXPECT_EQ(probed.count(field.Ffprobe) ? probed.at(field.Ffprobe) : "", field.Value);
    EXPECT_EQ(shown[field.Shown], field.Value);
  }
  EXPECT_EQ(Mutagen(file, "WM/AlbumTitle"), Values{"Альбом"});
  EXPECT_EQ(Mutagen(file, "WM/Picture").size(), 1u);
  EXPECT_EQ(test::DecodedAudioMD5(file), md5);
}

// Several values show joined, a line each; a field written keeps only the new value, a
// field not written keeps all of its own.
TEST_F(WmaSongInteropTest, SeveralValuesMutagenWroteAreAllReplacedByAWrite) {
  REQUIRE_TOOLS_OR_SKIP();
  const std::string file = MakeWma({});
  const auto added = RunProgram({test::kSystemPython, "-c", kMutagenSeveralValues, file});
  ASSERT_EQ(added.ExitCode, 0) << added.Err;
  const std::string md5 = test::DecodedAudioMD5(file);
  ASSERT_FALSE(md5.empty());
  const nlohmann::json before = Show(file);
  EXPECT_EQ(before["artist"], "Первый\r\nВторой");
  EXPECT_EQ(before["comment"], "Один\r\nДва");
  EXPECT_EQ(before["year"], "2001\r\n2002");
  EXPECT_EQ(before["composer"], "C1\r\nC2\r\nC3");
  EXPECT_EQ(before["album"], "Альбом\r\nВторой альбом");

  Bdtag({"set", "--artist", "Исполнитель", "--comment", "Комментарий", "--year", "2024", "--genre", "Blues",
         "--composer", "Композитор", file});
  const nlohmann::json shown = Show(file);
  const test::TTagLibProperties taglib = test::TagLibProperties(file);
  const struct {
    const char* Attribute;
    const char* TagLib;
    const char* Shown;
    std::string Value;
  } written[] = {
      {"Author", "ARTIST", "artist", "Исполнитель"},     {"Description", "COMMENT", "comment", "Комментарий"},
      {"WM/Year", "DATE", "year", "2024"},               {"WM/Genre", "GENRE", "genre", "Blues"},
      {"WM/Composer", "COMPOSER", "composer", "Композитор"},
  };
  for (const auto& field : written) {
    SCOPED_TRACE(field.Attribute);
    EXPECT_EQ(Mutagen(file, field.Attribute), Values{field.Value});
    EXPECT_EQ(taglib.count(field.TagLib) ? taglib.at(field.TagLib) : Values(), Values{field.Value});
    EXPECT_EQ(shown[field.Shown], field.Value);
  }
  EXPECT_EQ(Mutagen(file, "WM/AlbumTitle"), (Values{"Альбом", "Второй альбом"}));
  EXPECT_EQ(shown["album"], "Альбом\r\nВторой альбом");
  EXPECT_EQ(test::DecodedAudioMD5(file), md5);
}

}  // namespace
}  // namespace bd
