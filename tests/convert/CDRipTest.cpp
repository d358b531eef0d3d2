// Ripping BIN/CUE images made from known PCM, opened by libcdio as a drive: the table
// of contents, the PCM of every track and of the whole image, the image's CUE sheet,
// the read offset, the checksums against the published algorithms, and a stop.

#include "CDImageFixture.h"
#include "convert/CDRipClass.h"
#include "convert/RipChecksums.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

namespace bd {
namespace {

using test::MakeCDImage;
using test::TCDImage;
using test::TImageTrack;
using test::TTempDir;
using test::WavData;

// The names are sorted so before-and-after comparisons do not depend on directory order.
std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// ---- The table of contents, as the drive gives it ----

struct TTocCase {
  const char* Name;
  // Each record is a track number, its INDEX 01 sector, whether it is data, and its INDEX 00
  // sector (empty for none).
  std::vector<TTocRecord> Records;
  // The lead-out is the sector just past the last track.
  int32_t LeadOut;
  std::vector<std::pair<int32_t, int32_t>> Tracks;  // begin, end (last sector)
};

TEST(CDRipToc, AudioTracksOfTables) {
  // The Enhanced CD case expects its last audio track to end 11400 sectors before the data track.
  // Data placed right after the audio expects no such gap, and a data track first moves the audio
  // start to 3000.
  const std::vector<TTocCase> cases = {
      {"audio only", {{1, 0, false, {}}, {2, 1000, false, {}}}, 2500, {{0, 999}, {1000, 2499}}},
      {"data first", {{1, 0, true, {}}, {2, 3000, false, {}}, {3, 5000, false, {}}}, 9000, {{3000, 4999}, {5000, 8999}}},
      {"Enhanced CD",
       {{1, 0, false, {}}, {2, 20000, false, {}}, {3, 60000, true, {}}},
       90000,
       {{0, 19999}, {20000, 60000 - 11400 - 1}}},
      {"data right after the audio (no session gap)",
       {{1, 0, false, {}}, {2, 5000, true, {}}},
       7000,
       {{0, 4999}}},
      {"no audio", {{1, 0, true, {}}}, 5000, {}},
  };
  for (const TTocCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<TCDTrack> tracks = AudioTracks(c.Records, c.LeadOut);
    ASSERT_EQ(tracks.size(), c.Tracks.size());
    for (size_t i = 0; i < tracks.size(); ++i) {
      EXPECT_EQ(tracks[i].BegSector, c.Tracks[i].first);
      EXPECT_EQ(tracks[i].EndSector, c.Tracks[i].second);
    }
  }
}

TEST(CDRipToc, PregapIsKeptOnlyInsideThePreviousTrack) {
  // 925 lies inside the previous track (0 to 999) and is kept. 2000 equals track 3's INDEX 01. 500
  // falls before track 3's predecessor starts at 2000, so it is dropped.
  const std::vector<TCDTrack> tracks =
      AudioTracks({{1, 0, false, 0}, {2, 1000, false, 925}, {3, 2000, false, 2000}, {4, 3000, false, 500}}, 4000);
  ASSERT_EQ(tracks.size(), 4u);
  EXPECT_FALSE(tracks[0].PregapSector);  // INDEX 00 at INDEX 01: no pregap
  EXPECT_EQ(tracks[1].PregapSector, 925);
  EXPECT_FALSE(tracks[2].PregapSector);
  EXPECT_FALSE(tracks[3].PregapSector);  // before the previous track's start: nonsense
}

// ---- Images through libcdio ----

class CDRipImage : public ::testing::Test {
 protected:
  // Three audio tracks, the second with a pregap of one second in the file.
  const std::vector<TImageTrack> kPlain = {{400, 0, false, 0}, {300, 75, false, 0}, {250, 0, false, 0}};

  // Writes disc.bin and disc.cue into the test's folder.
  TCDImage Make(const std::vector<TImageTrack>& tracks) { return MakeCDImage(dir_, "disc", tracks); }

  // EndSector is the sector before the next track's INDEX 01, so a pregap counts toward the
  // earlier track. CDLength is the sector after the last audio.
  static void ExpectTable(const TCDRip& rip, const TCDImage& image) {
    ASSERT_EQ(rip.TrackCount(), static_cast<int>(image.Starts.size()));
    for (size_t k = 0; k < image.Starts.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(rip.CDTrack()[k].BegSector, image.Starts[k]);
      const int end = k + 1 < image.Starts.size() ? image.Starts[k + 1] : image.Ends[k];
      EXPECT_EQ(rip.CDTrack()[k].EndSector, end - 1);
      EXPECT_EQ(rip.CDTrack()[k].PregapSector.value_or(-1), image.Pregaps[k]);
    }
    EXPECT_EQ(rip.CDLength(), image.Ends.back());
  }

  // Rips every track to its own WAV and compares the data chunk with TrackPcm; an image should
  // give no read errors.
  void ExpectTracksRipExactly(TCDRip& rip, const TCDImage& image) {
    for (int k = 0; k < rip.TrackCount(); ++k) {
      SCOPED_TRACE(k);
      TJobControl control;
      const std::string wav = dir_ / ("track" + std::to_string(k) + ".wav");
      const TRipResult result = rip.RipTrack(k, wav, control);
      ASSERT_TRUE(result.Ok()) << result.Reason;
      EXPECT_TRUE(WavData(wav) == image.TrackPcm(static_cast<size_t>(k)));
      EXPECT_EQ(result.ReadErrors, 0);
    }
  }

  TTempDir dir_;
};

TEST_F(CDRipImage, ListsTheImageAsADriveNamedByItsFile) {
  const TCDImage image = Make(kPlain);
  // The missing file is listed as a drive all the same, but activating it fails and leaves no
  // tracks.
  TCDRip rip({image.Cue, dir_ / "missing.cue"});
  ASSERT_EQ(rip.CDROMCount(), 2);
  EXPECT_EQ(rip.CDROMName(0), "disc.cue");
  EXPECT_FALSE(rip.SetActiveCDROM(1));
  EXPECT_EQ(rip.TrackCount(), 0);
  EXPECT_TRUE(rip.SetActiveCDROM(0));
  ExpectTable(rip, image);
  // Whole seconds: 400 sectors plus the 75-sector pregap make 475, and 475 / 75 = 6.
  EXPECT_EQ(rip.TrackDuration(0), (400 + 75) / 75);  // the next track's pregap included
  // The entry is track 3's INDEX 01: 400 + 75 + 300 = 775.
  EXPECT_EQ(rip.TrackEntry(2), image.Starts[2]);
  EXPECT_FALSE(rip.EjectCD(true)) << "an image has no tray";
}

TEST_F(CDRipImage, EveryTrackRipsSampleForSample) {
  // The data-first disc moves the audio to sector 150 and includes a pregap. The Enhanced CD disc
  // puts a session gap before its data track.
  const std::vector<std::pair<const char*, std::vector<TImageTrack>>> discs = {
      {"audio only", kPlain},
      {"data track first", {{150, 0, true, 0}, {300, 0, false, 0}, {200, 75, false, 0}}},
      {"Enhanced CD", {{300, 0, false, 0}, {200, 0, false, 0}, {100, 0, true, kSessionGapSectors}}},
  };
  for (const auto& [name, tracks] : discs) {
    SCOPED_TRACE(name);
    const TCDImage image = Make(tracks);
    TCDRip rip({image.Cue});
    ASSERT_TRUE(rip.SetActiveCDROM(0));
    ExpectTable(rip, image);
    ExpectTracksRipExactly(rip, image);
  }
}

TEST_F(CDRipImage, WholeDiscImageAndItsExactCueSheet) {
  // Sheet times count from the first audio INDEX 01, with CRLF line ends. For kPlain, track 2's
  // INDEX 00 sits at 400 sectors (00:05:25) and INDEX 01 at 475 (00:06:25). For the data-first
  // disc, 450 - 150 = 300 sectors gives 00:04:00, and the data track is left out and the tracks
  // renumbered.
  const std::vector<std::tuple<const char*, std::vector<TImageTrack>, std::string>> discs = {
      {"audio only", kPlain,
       "FILE \"Album.wav\" WAVE\r\n"
       "  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
       "  TRACK 02 AUDIO\r\n    INDEX 00 00:05:25\r\n    INDEX 01 00:06:25\r\n"
       "  TRACK 03 AUDIO\r\n    INDEX 01 00:10:25\r\n"},
      {"data track first",
       {{150, 0, true, 0}, {300, 0, false, 0}, {200, 10, false, 0}},
       "FILE \"Album.wav\" WAVE\r\n"
       "  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
       "  TRACK 02 AUDIO\r\n    INDEX 00 00:04:00\r\n    INDEX 01 00:04:10\r\n"},
  };
  for (const auto& [name, tracks, cue] : discs) {
    SCOPED_TRACE(name);
    const TCDImage image = Make(tracks);
    TCDRip rip({image.Cue});
    ASSERT_TRUE(rip.SetActiveCDROM(0));
    TJobControl control;
    const std::string wav = dir_ / "Album.wav";
    const TRipResult result = rip.RipTracks(wav, true, control);
    ASSERT_TRUE(result.Ok()) << result.Reason;
    EXPECT_EQ(result.Tracks.size(), image.Starts.size());
    EXPECT_TRUE(WavData(wav) == image.AudioPcm());
    EXPECT_EQ(test::ReadWholeFile(dir_ / "Album.cue"), cue);
  }
}

// The offset shifts what a track holds by that many samples; what lies beyond the
// audio reads as silence.
TEST_F(CDRipImage, ReadOffsetShiftsTheSamples) {
  const TCDImage image = Make(kPlain);
  const std::string audio = image.AudioPcm();
  // The offset is in stereo samples of 4 bytes each. kPlain starts at sector 0, so absolute byte
  // positions equal positions in AudioPcm. For example, -30 on track 0 makes the first 120 bytes
  // silent.
  for (const int offset : {6, -30, 667, -1200}) {
    SCOPED_TRACE(offset);
    // A fresh rip is made for each offset, and the offset is set before the drive is activated.
    TCDRip rip({image.Cue});
    rip.SetReadOffset(offset);
    ASSERT_TRUE(rip.SetActiveCDROM(0));
    for (const int k : {0, 2}) {
      TJobControl control;
      const std::string wav = dir_ / "shifted.wav";
      ASSERT_TRUE(rip.RipTrack(k, wav, control).Ok());
      const int64_t begin = int64_t{image.Starts[static_cast<size_t>(k)]} * test::kSectorBytes + int64_t{offset} * 4;
      const int64_t size = static_cast<int64_t>(image.TrackPcm(static_cast<size_t>(k)).size());
      std::string expected;
      for (int64_t at = begin; at < begin + size; ++at)
        expected += at < 0 || at >= static_cast<int64_t>(audio.size()) ? '\0' : audio[static_cast<size_t>(at)];
      EXPECT_TRUE(WavData(wav) == expected) << "track " << k;
    }
  }
}

// ---- Checksums against the published algorithms, computed here ----

uint32_t ReferenceCrc32(const std::string& bytes) {
  // Reflected CRC-32 with polynomial 0xEDB88320, an initial value of all ones and a final
  // inversion.
  uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<uint8_t>(c);
    for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

// AccurateRip: each stereo sample as a little-endian 32-bit word times its 1-based
// position; v1 sums the low 32 bits of the products, v2 their low and high halves.
// The first track skips 5 sectors but one sample at its start, the last 5 sectors at
// its end.
std::pair<uint32_t, uint32_t> ReferenceAccurateRip(const std::string& pcm, bool first, bool last) {
  // 588 samples make a sector. The first track counts from position 2940, and the last track stops
  // at samples - 2940.
  const uint64_t samples = pcm.size() / 4;
  uint32_t v1 = 0, v2 = 0;
  for (uint64_t i = 0; i < samples; ++i) {
    const uint64_t position = i + 1;
    if (first && position < 5 * 588) continue;
    if (last && position > samples - 5 * 588) continue;
    uint32_t word = 0;
    std::memcpy(&word, pcm.data() + i * 4, 4);
    // The 32-bit word is widened by the 64-bit position, so the product keeps its high half for
    // v2.
    const uint64_t product = word * position;
    v1 += static_cast<uint32_t>(product);
    v2 += static_cast<uint32_t>(product) + static_cast<uint32_t>(product >> 32);
  }
  return {v1, v2};
}

TEST_F(CDRipImage, ChecksumsOfEveryTrackMatchThePublishedAlgorithms) {
  const TCDImage image = Make(kPlain);
  TCDRip rip({image.Cue});
  ASSERT_TRUE(rip.SetActiveCDROM(0));
  TJobControl control;
  // The expected sums use TrackPcm, so each track includes the next track's pregap; tracks 0 and 2
  // take the first and last skips.
  const TRipResult whole = rip.RipTracks(dir_ / "all.wav", false, control);
  ASSERT_TRUE(whole.Ok());
  ASSERT_EQ(whole.Tracks.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const std::string pcm = image.TrackPcm(k);
    const auto [v1, v2] = ReferenceAccurateRip(pcm, k == 0, k == 2);
    EXPECT_EQ(whole.Tracks[k].Crc32, ReferenceCrc32(pcm));
    EXPECT_EQ(whole.Tracks[k].AccurateRipV1, v1);
    EXPECT_EQ(whole.Tracks[k].AccurateRipV2, v2);
    // A track ripped alone has the same checksums as inside the image.
    TJobControl single;
    const TRipResult alone = rip.RipTrack(static_cast<int>(k), dir_ / "one.wav", single);
    ASSERT_EQ(alone.Tracks.size(), 1u);
    EXPECT_EQ(alone.Tracks[0].AccurateRipV2, v2);
    EXPECT_EQ(alone.Tracks[0].Crc32, whole.Tracks[k].Crc32);
  }
}

// Pieces cut inside a sample add up to the same checksums; a disc of one track skips
// both ends.
TEST(RipChecksums, PiecesOfAnySizeAndOneTrackDiscs) {
  // 20 sectors make 11760 samples, filled by another LCG whose bytes come from bits 16 to 23 of
  // its state.
  std::string pcm(20 * 2352, '\0');
  uint32_t state = 7;
  for (char& byte : pcm) byte = static_cast<char>((state = state * 1103515245u + 12345u) >> 16);
  // The four combinations include true, true: a disc of one track, which skips at both ends.
  for (const auto& [first, last] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
    SCOPED_TRACE(testing::Message() << first << last);
    const auto [v1, v2] = ReferenceAccurateRip(pcm, first, last);
    // The total sample count is given up front, so the last-track skip knows where the end lies
    // before the last piece arrives.
    TRipChecksums sums(static_cast<int64_t>(pcm.size() / 4), first, last);
    // Piece sizes cycle from 1 to 7 bytes, so most pieces cut through a 4-byte sample and the
    // partial sample must carry over to the next Add.
    for (size_t at = 0, piece = 1; at < pcm.size(); at += piece, piece = piece % 7 + 1)
      sums.Add(std::string_view(pcm).substr(at, piece));
    EXPECT_EQ(sums.Result().AccurateRipV1, v1);
    EXPECT_EQ(sums.Result().AccurateRipV2, v2);
    EXPECT_EQ(sums.Result().Crc32, ReferenceCrc32(pcm));
  }
}

// ---- Stopping ----

TEST_F(CDRipImage, AStoppedReadEndsAfterTheCurrentSecond) {
  const TCDImage image = Make(kPlain);
  TCDRip rip({image.Cue});
  ASSERT_TRUE(rip.SetActiveCDROM(0));
  TJobControl control;
  size_t received = 0;
  // The callback asks for a stop on its very first chunk.
  const TRipStatus status = rip.Read(0, 400, control, [&](std::string_view pcm) {
    received += pcm.size();
    control.RequestStop();
    return true;
  });
  EXPECT_EQ(status, TRipStatus::Stopped);
  // Exactly 75 sectors, one second, arrive before the stop takes effect.
  EXPECT_EQ(received, size_t{75} * 2352);
}

TEST_F(CDRipImage, AStoppedRipLeavesNoFileAndNoSheet) {
  // 5000 sectors, about 67 seconds, give the stopper time to act mid-rip. The "before" listing
  // holds only disc.bin and disc.cue.
  const TCDImage image = Make({{3000, 0, false, 0}, {2000, 0, false, 0}});
  TCDRip rip({image.Cue});
  ASSERT_TRUE(rip.SetActiveCDROM(0));
  const std::vector<std::string> before = FolderNames(dir_.Path());
  for (const bool wholeDisc : {false, true}) {
    SCOPED_TRACE(wholeDisc);
    TJobControl control;
    std::atomic<bool> done{false};
    // Stops the rip as soon as its first second has been read.
    std::thread stopper([&] {
      while (!done && control.Done() == 0) std::this_thread::yield();
      // The stop is requested once Done reports progress, or right away if the rip has already
      // finished and set done.
      control.RequestStop();
    });
    const std::string wav = dir_ / "Album.wav";
    const TRipResult result = wholeDisc ? rip.RipTracks(wav, true, control) : rip.RipTrack(0, wav, control);
    // done is set before the join, so the stopper cannot spin forever if Done stays 0.
    done = true;
    stopper.join();
    EXPECT_EQ(result.Status, TRipStatus::Stopped);
    // Same names as before: neither a partial WAV nor a sheet remains.
    EXPECT_EQ(FolderNames(dir_.Path()), before);
  }
}

}  // namespace
}  // namespace bd
