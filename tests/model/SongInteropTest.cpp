// mutagen reads the songs and covers that bdtag set writes into MP3 and WAV files, and
// bdtag show reads them back unchanged.

#include "TestSupport.h"
#include "model/SongFixtures.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

namespace bd {
namespace {

// The Python interpreter that runs the mutagen scripts below.
constexpr const char* kPython = test::kSystemPython;

// The ID3 frames of a file as mutagen reads them; it shows a TYER year as TDRC.
constexpr const char* kDumpTag = R"(
import json, sys
import mutagen
audio = mutagen.File(sys.argv[1])
tags = audio.tags
def texts(id):
    return ["\r\n".join(str(v) for v in f.text) for f in tags.getall(id)]
out = {id: texts(id) for id in ["TIT2", "TPE1", "TALB", "TDRC", "TRCK", "TCON", "TCOM", "TCOP", "TENC"]}
out["COMM"] = [[f.lang, f.desc, "\r\n".join(f.text)] for f in tags.getall("COMM")]
out["USLT"] = [[f.lang, f.desc, f.text] for f in tags.getall("USLT")]
out["WXXX"] = [[f.desc, f.url] for f in tags.getall("WXXX")]
out["APIC"] = [[f.mime, int(f.type), f.desc, f.data.hex()] for f in tags.getall("APIC")]
print(json.dumps(out))
)";

// Two pictures written by mutagen: a PNG front cover, then a JPEG back cover.
constexpr const char* kAddPictures = R"(
import sys
import mutagen
from mutagen.id3 import APIC
audio = mutagen.File(sys.argv[1])
if audio.tags is None:
    audio.add_tags()
audio.tags.add(APIC(encoding=3, mime="image/png", type=3, desc="front", data=open(sys.argv[2], "rb").read()))
audio.tags.add(APIC(encoding=3, mime="image/jpeg", type=4, desc="back", data=open(sys.argv[3], "rb").read()))
audio.save()
)";


class SongInteropTest : public ::testing::Test {
 protected:
  // bdtag reads its configuration under XDG_CONFIG_HOME. Pointing it at this fixture's temporary
  // directory keeps the user's own settings out of the test, and TearDown removes the variable
  // again.
  void SetUp() override { ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1); }
  void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }

  // Prepends the bdtag path to the arguments and requires exit code 0, printing the program's
  // stderr otherwise. The ASSERT returns from this helper only.
  static void Bdtag(std::vector<std::string> args) {
    args.insert(args.begin(), BD_BDTAG_PATH);
    const auto result = test::RunProgram(args);
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
  }

  // Runs "bdtag show --json" and parses its stdout as one JSON object. A bad exit code is
  // reported, but parsing still goes on.
  static nlohmann::json Show(const std::string& file) {
    const auto result = test::RunProgram({BD_BDTAG_PATH, "show", "--json", file});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    return nlohmann::json::parse(result.Out);
  }

  // Runs kDumpTag on the file and parses the JSON it prints. It maps frame IDs to lists of texts,
  // with each multi-value text joined by CRLF.
  static nlohmann::json Mutagen(const std::string& file) {
    const auto result = test::RunProgram({kPython, "-c", kDumpTag, file});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    return nlohmann::json::parse(result.Out);
  }

  // Fixtures, and real files of several tag versions when the corpus is there.
  std::vector<std::string> Songs() {
    // Two fixtures are always tested: an MP3 with no tag, and a WAV of 8820 bytes / 4 bytes a
    // sample frame / 44100 Hz = 0.05 s of stereo.
    std::vector<std::string> files = {dir.WriteFile("plain.mp3", test::MpegFrames(40)),
                                      dir.WriteFile("plain.wav", test::Wav(2, 44100, std::string(8820, '\x01')))};
    // Without a corpus, only the two fixtures are tested.
    if (test::CorpusDir().empty()) return files;
    for (const char* name : {"mutagen/id3v22-test.mp3", "mutagen/silence-44-s.mp3",
                             "music-metadata/MusicBrainz - Beth Hart - Sinner's Prayer [id3v2.4].V2.mp3",
                             "mutagen/silence-2s-PCM-44100-16-ID3v23.wav", "tinytag/wav_with_image.wav"}) {
      // Each corpus file is copied into the temporary directory, so bdtag set rewrites only the
      // copy. The copy is made writable for its owner so that rewrite can happen.
      const std::filesystem::path copy = dir.Path() / std::filesystem::path(name).filename();
      std::filesystem::copy_file(test::CorpusDir() / name, copy);
      std::filesystem::permissions(copy, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
      files.push_back(copy.string());
    }
    return files;
  }

  test::TTempDir config;
  test::TTempDir dir;
};

// Lyrics are passed with plain LF, and both bdtag show and mutagen return them with CRLF. mutagen
// reports the year under TDRC even where the tag has TYER.
TEST_F(SongInteropTest, SongWrittenByBdtagSetReadsBackInMutagenAndBdtagShow) {
  BD_REQUIRE_MUTAGEN_OR_SKIP();
  const std::string lyrics = "Белый снег, серый лёд,\nНа растрескавшейся земле.";
  for (const std::string& file : Songs()) {
    SCOPED_TRACE(file);
    Bdtag({"set",        "--title",    "Звезда по имени Солнце",
           "--artist",   "Кино",       "--album",
           "Звезда",     "--year",     "1989",
           "--track",    "3/12",       "--genre",
           "Rock",       "--comment",  "Запись «Мелодии»",
           "--composer", "Виктор Цой", "--copyright",
           "℗ 1989",     "--url",      "https://example.org/kino",
           "--encoder",  "LAME",       "--lyrics",
           lyrics,       file});

    const auto shown = Show(file);
    EXPECT_EQ(shown["title"], "Звезда по имени Солнце");
    EXPECT_EQ(shown["artist"], "Кино");
    EXPECT_EQ(shown["album"], "Звезда");
    EXPECT_EQ(shown["year"], "1989");
    EXPECT_EQ(shown["track"], "3/12");
    EXPECT_EQ(shown["genre"], "Rock");
    EXPECT_EQ(shown["comment"], "Запись «Мелодии»");
    EXPECT_EQ(shown["composer"], "Виктор Цой");
    EXPECT_EQ(shown["copyright"], "℗ 1989");
    EXPECT_EQ(shown["url"], "https://example.org/kino");
    EXPECT_EQ(shown["encoder"], "LAME");
    EXPECT_EQ(shown["lyrics"], "Белый снег, серый лёд,\r\nНа растрескавшейся земле.");

    const auto tag = Mutagen(file);
    using Texts = std::vector<std::string>;
    EXPECT_EQ(tag["TIT2"], Texts{"Звезда по имени Солнце"});
    EXPECT_EQ(tag["TPE1"], Texts{"Кино"});
    EXPECT_EQ(tag["TALB"], Texts{"Звезда"});
    EXPECT_EQ(tag["TDRC"], Texts{"1989"});
    EXPECT_EQ(tag["TRCK"], Texts{"3/12"});
    EXPECT_EQ(tag["TCON"], Texts{"Rock"});
    EXPECT_EQ(tag["TCOM"], Texts{"Виктор Цой"});
    EXPECT_EQ(tag["TCOP"], Texts{"℗ 1989"});
    EXPECT_EQ(tag["TENC"], Texts{"LAME"});
    // Only the first COMM and WXXX frames are compared, while USLT must be exactly one frame.
    ASSERT_FALSE(tag["COMM"].empty());
    EXPECT_EQ(tag["COMM"][0], (Texts{"eng", "", "Запись «Мелодии»"}));
    ASSERT_EQ(tag["USLT"].size(), 1u);
    EXPECT_EQ(tag["USLT"][0], (Texts{"eng", "", "Белый снег, серый лёд,\r\nНа растрескавшейся земле."}));
    ASSERT_FALSE(tag["WXXX"].empty());
    EXPECT_EQ(tag["WXXX"][0], (Texts{"", "https://example.org/kino"}));
  }
}

// mutagen first adds a PNG front cover and a JPEG back cover. bdtag set --cover puts the new JPEG
// first in place of the PNG, with MIME "image/jpg", type 0 and description " ". The back cover
// stays second and unchanged. Deleting the cover then leaves only the back cover.
TEST_F(SongInteropTest, CoverSetByBdtagIsTheFirstPictureAndDeletingRemovesOnlyIt) {
  BD_REQUIRE_MUTAGEN_OR_SKIP();
  const std::string png = dir.WriteFile("front.png", test::PngSignature());
  const std::string back = test::Jpeg(12, 12);
  const std::string backFile = dir.WriteFile("back.jpg", back);
  const std::string cover = test::Jpeg(48, 32);
  const std::string coverFile = dir.WriteFile("cover.jpg", cover);
  for (const std::string& file : {dir.WriteFile("song.mp3", test::MpegFrames(40)),
                                  dir.WriteFile("song.wav", test::Wav(1, 8000, std::string(800, '\0')))}) {
    SCOPED_TRACE(file);
    const auto added = test::RunProgram({kPython, "-c", kAddPictures, file, png, backFile});
    ASSERT_EQ(added.ExitCode, 0) << added.Err;
    // The back cover as the dump script prints it: MIME, type, description and the hex of its
    // data.
    const nlohmann::json backPicture = {"image/jpeg", 4, "back", test::Hex(back)};

    Bdtag({"set", "--cover", coverFile, file});
    const nlohmann::json pictures = Mutagen(file)["APIC"];
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0], (nlohmann::json{"image/jpg", 0, " ", test::Hex(cover)}));
    EXPECT_EQ(pictures[1], backPicture);

    Bdtag({"set", "--delete-cover", file});
    EXPECT_EQ(Mutagen(file)["APIC"], nlohmann::json::array({backPicture}));
  }
}

}  // namespace
}  // namespace bd
