/*
 * Writes a BIN/CUE pair from a list of track layouts and keeps the BIN bytes in memory for
 * comparison. Each track adds its GapBefore zeros, then an optional pregap, then its body. Audio
 * sectors are noise from one LCG state carried across all tracks, so no two sectors repeat.
 * Starts, Ends and Pregaps are recorded for audio tracks only, so index k counts audio tracks and
 * skips data tracks. TrackPcm and AudioPcm slice Bytes by those sectors, and WavData extracts the
 * data chunk of a rip to compare against them.
 */
#include "CDImageFixture.h"

#include <cstdio>
#include <fstream>

namespace bd::test {
namespace {

// Converts sectors to minutes:seconds:frames at 75 sectors a second and 4500 a minute; for
// example, 475 sectors gives 00:06:25.
std::string CueTime(int sectors) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", sectors / 4500, sectors / 75 % 60, sectors % 75);
  return text;
}

// This is a 32-bit LCG. Only its top byte is used, because the low bits of such a generator repeat
// with short periods. The state is passed by reference so each call continues the sequence.
std::string Noise(int sectors, uint32_t& state) {
  std::string bytes(static_cast<size_t>(sectors) * kSectorBytes, '\0');
  for (char& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

// The top byte is cast to uint32_t before the 24-bit shift, so the shift is done in unsigned
// arithmetic.
uint32_t Le32(const std::string& bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
         static_cast<uint8_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
}

}  // namespace

// The end is the next audio track's INDEX 01, so the next track's pregap is included, or this
// track's own end for the last track. For kPlain's track 0 that is 475 sectors.
std::string TCDImage::TrackPcm(size_t k) const {
  const size_t end = k + 1 < Starts.size() ? static_cast<size_t>(Starts[k + 1]) : static_cast<size_t>(Ends[k]);
  return Bytes.substr(static_cast<size_t>(Starts[k]) * kSectorBytes, (end - static_cast<size_t>(Starts[k])) * kSectorBytes);
}

// Needs at least one audio track. Leading data tracks and gaps are skipped by starting at the
// first audio INDEX 01.
std::string TCDImage::AudioPcm() const {
  return Bytes.substr(static_cast<size_t>(Starts.front()) * kSectorBytes,
                      static_cast<size_t>(Ends.back() - Starts.front()) * kSectorBytes);
}

TCDImage MakeCDImage(const TTempDir& dir, const std::string& name, const std::vector<TImageTrack>& tracks) {
  TCDImage image;
  image.Bin = dir / (name + ".bin");
  image.Cue = dir / (name + ".cue");
  std::string cue = "FILE \"" + name + ".bin\" BINARY\n";
  // A fixed seed gives images with the same layout the same bytes.
  uint32_t seed = 12345;
  int sector = 0;
  for (size_t i = 0; i < tracks.size(); ++i) {
    const TImageTrack& track = tracks[i];
    // The gap goes only into the BIN; the cue sheet gets no entry for it.
    image.Bytes.append(static_cast<size_t>(track.GapBefore) * kSectorBytes, '\0');
    sector += track.GapBefore;
    char number[8];
    std::snprintf(number, sizeof number, "%02d", static_cast<int>(i + 1));
    // Data tracks are declared MODE1/2352, so every sector in the BIN is 2352 bytes.
    cue += std::string("  TRACK ") + number + (track.Data ? " MODE1/2352\n" : " AUDIO\n");
    // INDEX 00 is written only when there is a pregap. Its bytes are zeros for a data track and
    // noise for an audio track.
    if (track.PregapSectors > 0) {
      cue += "    INDEX 00 " + CueTime(sector) + "\n";
      image.Bytes += track.Data ? std::string(static_cast<size_t>(track.PregapSectors) * kSectorBytes, '\0')
                                : Noise(track.PregapSectors, seed);
      sector += track.PregapSectors;
    }
    cue += "    INDEX 01 " + CueTime(sector) + "\n";
    if (!track.Data) {
      image.Starts.push_back(sector);
      // -1 marks an audio track without a pregap; otherwise the INDEX 00 sector is stored.
      image.Pregaps.push_back(track.PregapSectors > 0 ? sector - track.PregapSectors : -1);
    }
    image.Bytes += track.Data ? std::string(static_cast<size_t>(track.Sectors) * kSectorBytes, '\0')
                              : Noise(track.Sectors, seed);
    sector += track.Sectors;
    if (!track.Data) image.Ends.push_back(sector);
  }
  // Each temporary stream closes at the end of its statement, so both files are complete before
  // the function returns.
  std::ofstream(image.Bin, std::ios::binary) << image.Bytes;
  std::ofstream(image.Cue, std::ios::binary) << cue;
  return image;
}

std::string WavData(const std::string& path) {
  const std::string bytes = ReadWholeFile(path);
  // Anything that is not RIFF/WAVE, RF64 for instance, yields an empty string.
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return {};
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = Le32(bytes, at + 4);
    if (bytes.compare(at, 4, "data") == 0) return bytes.substr(at + 8, size);
    // Each chunk has an 8-byte header followed by its size, plus one pad byte when the size is
    // odd.
    at += 8 + size + (size & 1);
  }
  return {};
}

}  // namespace bd::test
