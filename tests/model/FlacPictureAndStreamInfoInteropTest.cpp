// Files made by the reference tools and written by `bdtag set`: a FLAC stream whose only
// metadata block is STREAMINFO takes a song, and the picture blocks of FLAC and Ogg
// covers say the JPEG's size, as metaflac, mutagen and TagLib read them. The audio stays
// as it was.

#include "TagLibReader.h"
#include "TestSupport.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

#include <gtest/gtest.h>

namespace bd {
namespace {

using test::RunProgram;
using test::TTempDir;

// The comments and pictures as mutagen reads them: FLAC's PICTURE blocks or the
// METADATA_BLOCK_PICTURE comments, each as type, MIME type, width, height and depth.
constexpr const char* kMutagenDump = R"(
import base64, json, sys
import mutagen
from mutagen.flac import Picture
f = mutagen.File(sys.argv[1])
comments, pictures = {}, []
for name, value in (f.tags or []):
    if name.upper() == "METADATA_BLOCK_PICTURE":
        pictures.append(Picture(base64.b64decode(value)))
    else:
        comments.setdefault(name.upper(), []).append(value)
pictures = list(getattr(f, "pictures", [])) + pictures
print(json.dumps({"comments": comments,
                  "pictures": [[p.type, p.mime, p.width, p.height, p.depth] for p in pictures]}))
)";

class FlacPictureAndStreamInfoInterop : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1); }
  void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }

  static void Run(const std::vector<std::string>& argv) {
    const auto result = RunProgram(argv);
    ASSERT_EQ(result.ExitCode, 0) << argv[0] << ": " << result.Out << result.Err;
  }

  static void Bdtag(std::vector<std::string> args) {
    args.insert(args.begin(), BD_BDTAG_PATH);
    Run(args);
  }

  static nlohmann::json Show(const std::string& path) {
    const auto result = RunProgram({BD_BDTAG_PATH, "show", "--json", path});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    return nlohmann::json::parse(result.Out);
  }

  static nlohmann::json Mutagen(const std::string& path) {
    const auto result = RunProgram({test::kSystemPython, "-c", kMutagenDump, path});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    return nlohmann::json::parse(result.Out);
  }

  // Three seconds of a tone without any tag.
  std::string ToneWav() const {
    const std::string wav = dir / "tone.wav";
    Run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-ac", "2", "-ar",
         "44100", "-map_metadata", "-1", "-fflags", "+bitexact", wav});
    return wav;
  }

  TTempDir config;
  TTempDir dir;
};

// flac always writes a comment block; metaflac takes it out again, with nothing in its
// place, as taggers that strip files do.
TEST_F(FlacPictureAndStreamInfoInterop, FlacOfStreamInfoAloneTakesASongAndACover) {
  BD_REQUIRE_TOOL_OR_SKIP("ffmpeg");
  BD_REQUIRE_TOOL_OR_SKIP("flac");
  BD_REQUIRE_TOOL_OR_SKIP("metaflac");
  BD_REQUIRE_MUTAGEN_OR_SKIP();
  const std::string path = dir / "bare.flac";
  Run({"flac", "-s", "-f", "--no-padding", "-o", path, ToneWav()});
  Run({"metaflac", "--remove", "--block-type=VORBIS_COMMENT,SEEKTABLE,PADDING", "--dont-use-padding", path});
  const auto blocks = RunProgram({"metaflac", "--list", "--block-type=STREAMINFO,VORBIS_COMMENT,PADDING,SEEKTABLE", path});
  ASSERT_NE(blocks.Out.find("is last: true"), std::string::npos) << blocks.Out;
  ASSERT_EQ(blocks.Out.find("METADATA block #1"), std::string::npos) << blocks.Out;
  const std::string md5 = test::DecodedAudioMD5(path);
  ASSERT_FALSE(md5.empty());
  const std::string cover = dir / "cover.jpg";
  Run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=64x48", "-frames:v", "1", cover});

  Bdtag({"set", "--title", "Кукушка", "--artist", "Кино", "--cover", cover, path});

  const nlohmann::json read = Mutagen(path);
  EXPECT_EQ(read["comments"]["TITLE"], nlohmann::json({"Кукушка"}));
  EXPECT_EQ(read["comments"]["ARTIST"], nlohmann::json({"Кино"}));
  EXPECT_EQ(read["pictures"], nlohmann::json::parse(R"([[3, "image/jpeg", 64, 48, 24]])"));
  const auto taglib = test::TagLibProperties(path);
  EXPECT_EQ(taglib.at("TITLE"), std::vector<std::string>{"Кукушка"});
  EXPECT_EQ(taglib.at("ARTIST"), std::vector<std::string>{"Кино"});
  const nlohmann::json shown = Show(path);
  EXPECT_EQ(shown["title"], "Кукушка");
  EXPECT_NEAR(shown["performance"]["duration"].get<double>(), 3.0, 0.01);
  const auto check = RunProgram({"flac", "-t", "-s", path});
  EXPECT_EQ(check.ExitCode, 0) << check.Err;
  EXPECT_EQ(test::DecodedAudioMD5(path), md5);
}

// The cover ffmpeg makes is a colour JPEG: 24 bits a pixel. metaflac reads the PICTURE
// blocks of native and Ogg FLAC; mutagen and TagLib read those of native FLAC and the
// picture comments of Vorbis and Opus, but not the PICTURE packets of Ogg FLAC.
TEST_F(FlacPictureAndStreamInfoInterop, CoverBlocksSayThePicturesSize) {
  BD_REQUIRE_TOOL_OR_SKIP("ffmpeg");
  BD_REQUIRE_TOOL_OR_SKIP("flac");
  BD_REQUIRE_TOOL_OR_SKIP("metaflac");
  BD_REQUIRE_TOOL_OR_SKIP("oggenc");
  BD_REQUIRE_TOOL_OR_SKIP("opusenc");
  BD_REQUIRE_MUTAGEN_OR_SKIP();
  const std::string wav = ToneWav();
  const std::string cover = dir / "cover.jpg";
  Run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=blue:s=120x90", "-frames:v", "1", cover});
  const struct {
    std::string path;
    std::vector<std::string> encoder;
    int pictureType;
    bool readByMetaflac, readByMutagenAndTagLib;
  } files[] = {
      {dir / "native.flac", {"flac", "-s", "-f", "-o", dir / "native.flac", wav}, 3, true, true},
      {dir / "ogg-flac.ogg", {"flac", "-s", "-f", "--ogg", "-o", dir / "ogg-flac.ogg", wav}, 3, true, false},
      {dir / "vorbis.ogg", {"oggenc", "-Q", "-o", dir / "vorbis.ogg", wav}, 0, false, true},
      {dir / "opus.ogg", {"opusenc", "--quiet", wav, dir / "opus.ogg"}, 0, false, true},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.path);
    Run(file.encoder);
    const std::string md5 = test::DecodedAudioMD5(file.path);
    ASSERT_FALSE(md5.empty());

    Bdtag({"set", "--cover", cover, file.path});

    if (file.readByMetaflac) {
      const auto listed = RunProgram({"metaflac", "--list", "--block-type=PICTURE", file.path});
      for (const char* line : {"type: 3 (Cover (front))", "width: 120", "height: 90", "depth: 24"})
        EXPECT_NE(listed.Out.find(line), std::string::npos) << line << "\n" << listed.Out;
    }
    if (file.readByMutagenAndTagLib) {
      EXPECT_EQ(Mutagen(file.path)["pictures"],
                nlohmann::json::array({nlohmann::json::array({file.pictureType, "image/jpeg", 120, 90, 24})}));
      const auto pictures = test::TagLibPictures(file.path);
      ASSERT_EQ(pictures.size(), 1u);
      EXPECT_EQ(pictures[0].Type, file.pictureType);
      EXPECT_EQ(pictures[0].MimeType, "image/jpeg");
      EXPECT_EQ(pictures[0].Width, 120);
      EXPECT_EQ(pictures[0].Height, 90);
      EXPECT_EQ(pictures[0].ColorDepth, 24);
    }
    EXPECT_EQ(test::DecodedAudioMD5(file.path), md5);
  }
}

}  // namespace
}  // namespace bd
