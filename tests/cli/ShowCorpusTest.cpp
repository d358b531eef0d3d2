// The stream properties bdtag shows for the corpus MP3 and WAV files against what
// mutagen and ffprobe read from them (EXPECTED.json beside the corpus).

#include "CorpusShow.h"
#include "TestSupport.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <optional>

#include <gtest/gtest.h>

namespace bd {
namespace {

// Files whose values differ from both tools, and why.
const std::map<std::string, std::string> kExplainedDifferences = {
    // Cut-down copies of long constant-bit-rate files: the LAME "Info" frame still counts
    // the frames of the whole recording, while the duration here is that of the bytes
    // present (an "Info" frame is no VBR header).
    {"music-metadata/mp3/issue-331.apev2.mp3", "cut-down CBR file, Info frame counts the original"},
    {"music-metadata/mp3/issue-362.apev1.mp3", "cut-down CBR file, Info frame counts the original"},
    {"music-metadata/bug-utf16bom-encoding.mp3", "cut-down CBR file, Info frame counts the original"},
    {"music-metadata/id3-multi-02.mp3", "cut-down CBR file, Info frame counts the original"},
    {"mutagen/apev2-lyricsv2.mp3", "cut-down CBR file, Info frame counts the original"},
    {"taglib/lame_cbr.mp3", "cut-down CBR file, Info frame counts the original"},
    {"taglib/toc_many_children.mp3", "cut-down CBR file, Info frame counts the original"},
    {"tinytag/chinese_id3.mp3", "cut-down CBR file, Info frame counts the original"},
    // No frame is taken: a frame counts only when the next header follows at its length.
    {"music-metadata/bug-unkown encoding.mp3", "cut inside the first 320 kbit/s frame"},
    {"tinytag/mpeg1_44khz.mp3", "252 bytes: less than the 1,728 bytes where frames are looked for"},
    {"music-metadata/mp3/pr-544-id3v24.mp3", "144 bytes of 8 kbit/s audio last 0.144 s; both tools say 0.272 s"},
    // A few frames: the average of the Xing counts includes the Xing frame itself, where
    // the tools give the nominal rate of the headers.
    {"mutagen/audacious-trailing-id32-apev2.mp3", "Xing average 19 kbit/s over 30 frames"},
    {"tinytag/mpeg2_id3v1.mp3", "Xing average 17 kbit/s over 7 frames"},
    {"tinytag/mpeg25_id3v1.mp3", "Xing average 14 kbit/s; 5 frames last 0.24 s"},
    {"tinytag/mpeg25_id3v2.mp3", "Xing average 14 kbit/s; 5 frames last 0.24 s"},
    {"mutagen/bad-xing.mp3", "Xing header counting 0 frames: the duration comes from the bytes"},
    // The bit rate is the format chunk's byte rate, which these files leave 0.
    {"music-metadata/wav/mpeglayer3.wav", "byte rate 0 in the format chunk"},
    {"tinytag/mp3_audio.wav", "byte rate 0 in the format chunk"},
    {"tinytag/adpcm_no_byterate.wav", "byte rate 0 in the format chunk"},
    {"taglib/rf64.wav", "RF64, not RIFF: no WAVE format is read"},
    {"lofty/files/assets/hound/fuzz/crash-24728523ef4be15c838293b676f6853e73723bf4.wav", "fuzzing input"},
    {"lofty/files/assets/hound/fuzz/crash-b8447179832529c48f9c6bf17feab6337bbc78ea.wav", "fuzzing input"},
    {"lofty/files/assets/hound/fuzz/crash-cbd757427cea12bd8a21f86cd8cf74d98ce56bee.wav", "fuzzing input"},
    {"lofty/files/assets/hound/fuzz/crash-e5471f5b58397287b509db7d026e95f1724454f5.wav", "fuzzing input"},
    {"lofty/fuzz/assets/wavfile_read_from/2_IDX_0_RAND_85629492689553753214598.wav", "fuzzing input"},
    {"lofty/fuzz/assets/wavfile_read_from/2_IDX_34_RAND_128635499166458268533001.wav", "fuzzing input"},
};

using test::TReference;

std::vector<TReference> References(const nlohmann::json& expected) {
  std::vector<TReference> references;
  if (const auto mutagen = test::MutagenReference(expected)) references.push_back(*mutagen);
  const nlohmann::json ffprobe = expected.value("ffprobe", nlohmann::json());
  if (ffprobe.is_object() && ffprobe.contains("streams") && !ffprobe["streams"].empty())
    references.push_back(test::FfprobeReference(ffprobe["streams"][0]));
  return references;
}

int64_t ChannelCount(const std::string& mode) {
  if (mode == "Mono") return 1;
  if (mode == "Stereo" || mode == "Joint Stereo" || mode == "Dual Channel") return 2;
  if (mode == "Multichannel") return 3;  // three or more
  return 0;
}

// Agreement with one tool: the duration within 1 % (0.1 s below 10 s), the bit rate
// the same in whole kbit/s, sample rate and channels equal.
std::vector<std::string> Differences(const nlohmann::json& performance, const TReference& reference) {
  std::vector<std::string> differences;
  const double duration = performance["duration"];
  if (reference.Duration) {
    const double tolerance = *reference.Duration < 10 ? 0.1 : *reference.Duration * 0.01;
    if (std::abs(duration - *reference.Duration) > tolerance) differences.push_back("duration");
  }
  if (reference.BitRate && std::abs(performance["bitrate"].get<double>() - *reference.BitRate / 1000) > 0.5)
    differences.push_back("bit rate");
  if (reference.SampleRate && performance["samplerate"] != std::to_string(*reference.SampleRate))
    differences.push_back("sample rate");
  const int64_t channels = ChannelCount(performance["channel"]);
  if (reference.Channels && channels != *reference.Channels && !(channels == 3 && *reference.Channels >= 3))
    differences.push_back("channels");
  return differences;
}

bool IsMp3OrWav(const std::string& path) {
  const std::string extension = path.substr(path.size() < 4 ? 0 : path.size() - 4);
  return extension == ".mp3" || extension == ".wav";
}

TEST(ShowCorpus, StreamPropertiesAgreeWithMutagenOrFfprobe) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  int compared = 0;
  std::vector<std::string> explainedSeen;
  for (const auto& [file, song, expected] : test::ShowWholeCorpus(BD_BDTAG_PATH)) {
    if (!IsMp3OrWav(file)) continue;
    if (kExplainedDifferences.contains(file)) {
      explainedSeen.push_back(file);
      continue;
    }
    const std::vector<TReference> references = expected.is_null() ? std::vector<TReference>() : References(expected);
    if (references.empty()) continue;  // neither tool reads the file
    ++compared;
    std::vector<std::string> differences;
    bool agrees = false;
    for (const TReference& tool : references) {
      differences = Differences(song["performance"], tool);
      agrees = agrees || differences.empty();
    }
    EXPECT_TRUE(agrees) << file << ": " << song["performance"].dump() << " differs in "
                        << testing::PrintToString(differences) << " from " << expected.dump().substr(0, 600);
  }
  EXPECT_GT(compared, 450);
  EXPECT_EQ(explainedSeen.size(), kExplainedDifferences.size()) << "an explained file is missing from the corpus";
}

}  // namespace
}  // namespace bd
