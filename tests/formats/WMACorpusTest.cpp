// WMA files of the corpus: what we read agrees with mutagen and ffprobe, damaged and
// cut files are read safely, and a save keeps everything but the texts it changes.

#include "formats/ASFAttributeEditor.h"
#include "formats/WMAFile2.h"

#include "ScriptedUI.h"
#include "TestSupport.h"
#include "base/Bytes.h"
#include "base/Text.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace bd {
namespace {

using test::ReadWholeFile;
using test::TTempDir;

// Every file with ASF content, whatever its extension.
std::vector<std::string> CorpusASFFiles() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(test::CorpusDir())) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".wma" || extension == ".asf" || extension == ".x")
      names.push_back(std::filesystem::relative(entry.path(), test::CorpusDir()).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string CorpusPath(const std::string& name) { return (test::CorpusDir() / name).string(); }

nlohmann::json Expected() {
  std::ifstream in(test::CorpusDir() / "EXPECTED.json");
  return nlohmann::json::parse(in);
}

// Every value mutagen reads of an attribute, a line each; blank values and repeats, as of a
// text kept in two places, are left out.
std::string AllValues(const nlohmann::json& tags, const std::string& key) {
  std::vector<std::string> shown;
  for (const nlohmann::json& value : tags.value(key, nlohmann::json::array())) {
    const std::string trimmed(text::Trim(value.get<std::string>()));
    if (!trimmed.empty() && std::find(shown.begin(), shown.end(), trimmed) == shown.end()) shown.push_back(trimmed);
  }
  std::string joined;
  for (const std::string& value : shown) joined += (joined.empty() ? "" : "\r\n") + value;
  return joined;
}

// The bit rate comes from the Stream Bitrate Properties Object; mutagen takes the wave
// format's average instead, and these two lossless files state different figures there.
const std::map<std::string, uint32_t> kBitRateFromTheBitrateObject = {
    {"taglib/lossless.wma", 192}, {"tinytag/lossless.wma", 691}};

TEST(WMACorpus, PropertiesAndTextsAgreeWithMutagen) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  test::TScriptedInterface ui;
  const nlohmann::json expected = Expected();
  int compared = 0;
  for (const std::string& name : CorpusASFFiles()) {
    if (!name.ends_with(".wma")) continue;
    SCOPED_TRACE(name);
    const nlohmann::json& mutagen = expected.at(name)["mutagen"];
    TWMAFile2 wma;
    const bool read = wma.ReadFromFile(CorpusPath(name)).Ok();
    if (mutagen.is_null() || mutagen["info"]["sample_rate"] == 0) {
      // Empty, cut off or damaged beyond use; one only lacks every stream value.
      EXPECT_TRUE(!read || wma.SampleRate() == 0);
      continue;
    }
    ASSERT_TRUE(read);
    const nlohmann::json& info = mutagen["info"];
    EXPECT_EQ(wma.SampleRate(), info["sample_rate"].get<uint32_t>());
    EXPECT_EQ(wma.Channels(), info["channels"].get<uint16_t>());
    EXPECT_EQ(wma.Duration() / 1000, static_cast<int64_t>(std::floor(info["length"].get<double>() + 0.0005)));
    const auto bitrate = kBitRateFromTheBitrateObject.find(name);
    EXPECT_EQ(wma.BitRate() / 1000, bitrate != kBitRateFromTheBitrateObject.end()
                                        ? bitrate->second
                                        : info["bitrate"].get<uint32_t>() / 1000);
    const nlohmann::json& tags = mutagen["tags"];
    EXPECT_EQ(wma.Title(), AllValues(tags, "title"));
    EXPECT_EQ(wma.Artist(), AllValues(tags, "author"));
    EXPECT_EQ(wma.Album(), AllValues(tags, "wm/albumtitle"));
    EXPECT_EQ(wma.Track(), AllValues(tags, "wm/tracknumber"));
    EXPECT_EQ(wma.Year(), AllValues(tags, "wm/year"));
    EXPECT_EQ(wma.Genre(), AllValues(tags, "wm/genre"));
    EXPECT_EQ(wma.Comment(), AllValues(tags, "description"));
    EXPECT_EQ(wma.NumPictures(), mutagen.value("pictures", 0));
    ++compared;
  }
  EXPECT_GE(compared, 15);
  EXPECT_TRUE(ui.Messages.empty());
}

// The reader and the editor on every file whole, cut short and with bytes changed.
TEST(WMACorpus, EveryFileIsReadSafelyWholeCutShortAndDamaged) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  test::TScriptedInterface ui;
  TTempDir dir;
  const std::string path = dir / "file.wma";
  const auto readAll = [&](const std::string& bytes) {
    dir.WriteFile("file.wma", bytes);
    TWMAFile2 wma;
    wma.ReadFromFile(path);
    TASFAttributeEditor editor;
    editor.Open(path);
  };
  for (const std::string& name : CorpusASFFiles()) {
    SCOPED_TRACE(name);
    const std::string whole = ReadWholeFile(CorpusPath(name));
    readAll(whole);
    const size_t header = whole.size() >= 24 ? static_cast<size_t>(bytes::U64LE(whole.data() + 16)) : 0;
    for (size_t length : {size_t{16}, size_t{29}, size_t{31}, header / 2, header - 1, header + 15, whole.size() / 2})
      if (length < whole.size()) readAll(whole.substr(0, length));
    for (size_t at = 16; at < std::min(whole.size(), header); at += std::max<size_t>(97, header / 40)) {
      std::string damaged = whole;
      damaged[at] = static_cast<char>(~damaged[at]);
      readAll(damaged);
    }
  }
}

// What the attribute editor rewrites: the header alone, with its sizes right.
TEST(WMACorpus, SavingChangesTheTextsAndKeepsTheRest) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  test::TScriptedInterface ui;
  TTempDir dir;
  int saved = 0;
  for (const std::string& name : CorpusASFFiles()) {
    TWMAFile2 original;
    if (!name.ends_with(".wma") || !original.ReadFromFile(CorpusPath(name))) continue;
    SCOPED_TRACE(name);
    const std::string path = dir.WriteFile(std::to_string(saved) + ".wma", ReadWholeFile(CorpusPath(name)));
    const std::string before = ReadWholeFile(path);
    TWMAFile2 wma;
    ASSERT_TRUE(wma.ReadFromFile(path));
    wma.SetTitle("Новое название");
    wma.SetGenre("Джаз");
    ASSERT_TRUE(wma.SaveTag());
    ASSERT_TRUE(wma.SetPicture(3, "image/jpeg", std::string(70'000, '\xAB'), ""));
    ASSERT_TRUE(wma.SetSyncLyrics("", "[00:01:000]Первая\r\n[00:02:000]Вторая"));

    const std::string after = ReadWholeFile(path);
    const uint64_t oldHeader = bytes::U64LE(before.data() + 16);
    const uint64_t newHeader = bytes::U64LE(after.data() + 16);
    EXPECT_EQ(after.substr(newHeader), before.substr(oldHeader));
    TWMAFile2 reread;
    ASSERT_TRUE(reread.ReadFromFile(path));
    EXPECT_EQ(reread.Title(), "Новое название");
    EXPECT_EQ(reread.Genre(), "Джаз");
    EXPECT_EQ(reread.Artist(), original.Artist());
    EXPECT_EQ(reread.Album(), original.Album());
    EXPECT_EQ(reread.Track(), original.Track());
    EXPECT_EQ(reread.Duration(), original.Duration());
    EXPECT_EQ(reread.BitRate(), original.BitRate());
    std::string picture;
    std::string description;
    ASSERT_TRUE(reread.GetPicture(3, "image/jpeg", picture, description));
    EXPECT_EQ(picture, std::string(70'000, '\xAB'));
    std::string descriptor;
    std::string lyrics;
    ASSERT_TRUE(reread.GetSyncLyrics(descriptor, lyrics));
    EXPECT_EQ(lyrics, "[00:01:000]Первая\r\n[00:02:000]Вторая");
    EXPECT_EQ(reread.FileSize() - original.FileSize(), static_cast<int64_t>(newHeader - oldHeader));
    ++saved;
  }
  EXPECT_GE(saved, 15);
  EXPECT_TRUE(ui.Messages.empty());
}

}  // namespace
}  // namespace bd
