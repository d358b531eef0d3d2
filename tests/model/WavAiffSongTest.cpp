// WAV songs with an INFO list, AIFF songs, and the extensions of both in folder lists.

#include "formats/ID3v2Library.h"
#include "formats/RiffInfo.h"
#include "model/CoverImage.h"
#include "model/FileControl.h"
#include "model/MetaData.h"
#include "model/SongFixtures.h"
#include "TestSupport.h"

#include <map>

#include <gtest/gtest.h>

namespace bd {
namespace {

using namespace std::literals;
using TItems = std::map<std::string, std::string>;

// An INFO list of zero-terminated texts, as ffmpeg writes it.
std::string InfoList(const std::vector<std::pair<std::string, std::string>>& items) {
  // The list body opens with the INFO form type, then one sub-chunk per item whose text carries
  // its own zero terminator, as ffmpeg stores it.
  std::string list = "INFO";
  for (const auto& [id, text] : items) list += test::Chunk(id, text + '\0');
  return test::Chunk("LIST", list);
}

// A run of 4000 equal bytes used as audio; tests later search for the whole run to show a rewrite
// left the samples intact.
const std::string kSamples(4000, '\x21');

// The texts of the items that the fields and the track go to, and of ISFT, which no
// field writes.
TItems InfoTexts(const std::string& path) {
  TRiffInfo info;
  // A file with no INFO list maps to one sentinel entry, so a missing list can be told apart from
  // a list with none of these items.
  if (!info.LoadFromFile(path)) return {{"<no list>", ""}};
  TItems texts;
  for (const char* id : {"INAM", "IART", "IPRD", "ICRD", "IGNR", "ICMT", "ICOP", "ITCH", "ITRK", "IPRT", "ISFT"})
    if (info.ItemExists(id)) texts[id] = info.GetText(id);
  return texts;
}

TEST(WavSong, TheInfoListShowsTheFieldsWritten) {
  test::TTempDir dir;
  const std::string ffmpegInfo = InfoList({{"IART", "Old artist"},
                                           {"ICMT", "Old comment"},
                                           {"INAM", "Old title"},
                                           {"IPRD", "Old album"},
                                           {"IPRT", "1"},
                                           {"ISFT", "Lavf59.27.100"}});
  const std::string path = dir.WriteFile("song.wav", test::Wav(1, 8000, kSamples, ffmpegInfo));
  TSong song;
  ASSERT_TRUE(ReadSong(path, song));
  EXPECT_EQ(song.Title, "");  // the song is the ID3v2 tag, which the file lacks
  song.Title = "Кукушка";
  song.Artist = "Кино";
  song.Year = "1990";
  song.Track = "7";
  ASSERT_TRUE(WriteSong(path, song)) << LastWriteError();

  // Fields that the song left empty, as the tag did, leave their items alone.
  EXPECT_EQ(InfoTexts(path), (TItems{{"IART", "Кино"},
                                     {"ICMT", "Old comment"},
                                     {"ICRD", "1990"},
                                     {"INAM", "Кукушка"},
                                     {"IPRD", "Old album"},
                                     {"IPRT", "7"},
                                     {"ISFT", "Lavf59.27.100"}}));
  // Reading back goes through the ID3v2 tag, so the title set above returns while the INFO album
  // item is not picked up.
  TSong read;
  ASSERT_TRUE(ReadSong(path, read));
  EXPECT_EQ(read.Title, "Кукушка");
  EXPECT_EQ(read.Album, "");
  const std::string file = test::ReadWholeFile(path);
  // The whole sample run is still present, so adding the tag and changing the list kept the audio
  // data.
  EXPECT_NE(file.find(kSamples), std::string::npos);

  // Now the tag holds every field: clearing one removes its item.
  TSong all = test::CyrillicSong();
  // The first write fills every field in the tag, so the second write sees Album and Comment as
  // cleared, not as never set, and drops IPRD and ICMT.
  ASSERT_TRUE(WriteSong(path, all)) << LastWriteError();
  all.Album.clear();
  all.Comment.clear();
  ASSERT_TRUE(WriteSong(path, all)) << LastWriteError();
  EXPECT_EQ(InfoTexts(path), (TItems{{"IART", all.Artist},
                                     {"ICOP", all.Copyright},
                                     {"ICRD", all.Year},
                                     {"IGNR", all.Genre},
                                     {"INAM", all.Title},
                                     {"IPRT", all.Track},
                                     {"ISFT", "Lavf59.27.100"},
                                     {"ITCH", all.Encoder}}));
}

TEST(WavSong, TheTrackGoesWhereTheFileKeepsIt) {
  test::TTempDir dir;
  // Three starting lists: the track only in ITRK, in both ITRK and IPRT, or in neither; the
  // expected map below shows each existing item updated, and IPRT created when neither exists.
  const std::pair<const char*, std::vector<std::pair<std::string, std::string>>> lists[] = {
      {"ITRK", {{"ITRK", "1"}}},
      {"both", {{"ITRK", "1"}, {"IPRT", "1"}}},
      {"neither", {{"ISFT", "Lavf"}}},
  };
  const std::map<std::string, TItems> expected = {
      {"ITRK", {{"ITRK", "2/9"}}},
      {"both", {{"ITRK", "2/9"}, {"IPRT", "2/9"}}},
      {"neither", {{"IPRT", "2/9"}, {"ISFT", "Lavf"}}},
  };
  for (const auto& [name, items] : lists) {
    // Each case writes song.wav again, so every write starts from its own list.
    const std::string path = dir.WriteFile("song.wav", test::Wav(1, 8000, kSamples, InfoList(items)));
    TSong song;
    // The track text "2/9" is expected stored as given, with no splitting into number and total.
    song.Track = "2/9";
    ASSERT_TRUE(WriteSong(path, song)) << LastWriteError();
    EXPECT_EQ(InfoTexts(path), expected.at(name)) << name;
  }
}

TEST(WavSong, AFileWithoutAnInfoListGetsNone) {
  test::TTempDir dir;
  const std::string path = dir.WriteFile("song.wav", test::Wav(2, 44100, kSamples));
  ASSERT_TRUE(WriteSong(path, test::CyrillicSong())) << LastWriteError();
  EXPECT_EQ(InfoTexts(path), (TItems{{"<no list>", ""}}));
  // No LIST chunk is created for a file that lacked one, yet the title still reads back from the
  // tag.
  EXPECT_EQ(test::ReadWholeFile(path).find("LIST"), std::string::npos);
  TSong read;
  ASSERT_TRUE(ReadSong(path, read));
  EXPECT_EQ(read.Title, test::CyrillicSong().Title);
}

// --- AIFF ---

std::string Aiff(const std::string& chunks) {
  std::string form = "FORM";
  // The FORM size counts the four "AIFF" bytes plus the chunks but not the 8-byte FORM header; for
  // 100 bytes of chunks it is 104.
  bytes::AppendU32BE(form, static_cast<uint32_t>(4 + chunks.size()));
  return form + "AIFF" + chunks;
}

// Mono 16-bit samples at 8000 Hz.
std::string AiffSamples(uint32_t frames) {
  std::string common;
  bytes::AppendU16BE(common, 1);
  bytes::AppendU32BE(common, frames);
  bytes::AppendU16BE(common, 16);
  // These ten bytes fill the COMM chunk's extended-precision sample-rate field.
  common += "\x40\x0B\xFA\x00\0\0\0\0\0\0"s;
  std::string chunks = "COMM";
  bytes::AppendU32BE(chunks, static_cast<uint32_t>(common.size()));
  chunks += common + "SSND";
  // The SSND size is the 8 zero bytes of offset and block size plus 2 bytes per mono 16-bit frame;
  // for 16000 frames that is 32008.
  bytes::AppendU32BE(chunks, 8 + frames * 2);
  return chunks + std::string(8, '\0') + std::string(frames * 2, '\x33');
}

TEST(AiffSong, TagAndStreamOfAnAiffFile) {
  test::TTempDir dir;
  for (const char* name : {"song.aif", "song.AIFF"}) {
    SCOPED_TRACE(name);
    // 16000 frames at 8000 Hz give 2.0 seconds, and 16 bits at 8000 Hz give 128000 bit/s, the 128
    // checked below.
    const std::string audio = AiffSamples(16000);
    const std::string path = dir.WriteFile(name, Aiff(audio));
    const TSong written = test::CyrillicSong();
    ASSERT_TRUE(WriteSong(path, written)) << LastWriteError();

    TSong read;
    ASSERT_TRUE(ReadSong(path, read));
    EXPECT_EQ(read.Title, written.Title);
    EXPECT_EQ(read.Artist, written.Artist);
    EXPECT_EQ(read.Track, written.Track);
    EXPECT_EQ(read.Lyrics, written.Lyrics);
    EXPECT_DOUBLE_EQ(read.Performance.Duration, 2.0);
    EXPECT_EQ(read.Performance.BitRateInt, 128);
    EXPECT_EQ(read.Performance.BitRate, "128");
    EXPECT_EQ(read.Performance.SampleRate, "8000");
    EXPECT_EQ(read.Performance.Channel, "Mono");

    const std::string file = test::ReadWholeFile(path);
    // Offset 12 skips the FORM header and "AIFF"; the audio chunks must come through unchanged,
    // with the "ID3 " chunk placed right after them.
    EXPECT_EQ(file.substr(12, audio.size()), audio);
    EXPECT_EQ(file.substr(12 + audio.size(), 4), "ID3 ");
    // After the tag is added, the FORM size must still equal the file size minus the 8-byte
    // header.
    EXPECT_EQ(bytes::U32BE(file.data() + 4), file.size() - 8);

    const std::string cover = test::Jpeg(16, 16);
    ASSERT_TRUE(CoverImage().LoadFromBytes(cover));
    // SetCover with only a path writes the image held in CoverImage(), and LoadCover fills it
    // back, so the byte comparison shows the JPEG went in and out unchanged.
    ASSERT_TRUE(SetCover(path)) << LastWriteError();
    ASSERT_TRUE(LoadCover(path));
    EXPECT_EQ(CoverImage().Bytes(), cover);
  }
}

TEST(SongFiles, FolderListsTakeOpusAndAiffFiles) {
  test::TTempDir dir;
  // Empty files are enough because only names are listed; B.AIF checks letter case, while d.aifc
  // and f.opus.txt are expected to be left out.
  for (const char* name : {"a.opus", "B.AIF", "c.aiff", "d.aifc", "e.wav", "f.opus.txt"}) dir.WriteFile(name, "");
  TStringFileList files{std::string(kSongFilesMask)};
  ASSERT_TRUE(files.SetDirectory(dir.Path().string()));
  EXPECT_EQ(files.Names(), (std::vector<std::string>{"a.opus", "B.AIF", "c.aiff", "e.wav"}));
}

}  // namespace
}  // namespace bd
