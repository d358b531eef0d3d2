#pragma once
// BIN/CUE images of audio CDs made from known PCM, which libcdio opens as a drive.

#include "TestSupport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bd::test {

inline constexpr int kSectorBytes = 2352;

struct TImageTrack {
  int Sectors = 0;         // from INDEX 01 to the next track's INDEX 00 (or the end)
  int PregapSectors = 0;   // INDEX 00 this many sectors before INDEX 01, in the file
  bool Data = false;       // a MODE1/2352 track
  int GapBefore = 0;       // sectors of silence before the track that belong to no track's
                           // audio: the gap a second session leaves before its data track
};

struct TCDImage {
  std::string Cue;
  std::string Bin;
  std::string Bytes;  // the whole BIN, gaps included
  // Per audio track: its first sector (INDEX 01) and the sector after its audio.
  std::vector<int> Starts;
  std::vector<int> Ends;
  std::vector<int> Pregaps;  // INDEX 00 sector, -1 for none
  // The PCM of audio track k as a rip must give it: INDEX 01 up to the next track's
  // INDEX 01 (its pregap included), or up to the end of the audio.
  std::string TrackPcm(size_t k) const;
  std::string AudioPcm() const;  // first track's INDEX 01 to the end of the audio
};

// Noise of a fixed seed for every audio sector, zeros for data and gaps.
TCDImage MakeCDImage(const TTempDir& dir, const std::string& name, const std::vector<TImageTrack>& tracks);

// The data chunk of a WAV file, found by walking its chunks; empty without one.
std::string WavData(const std::string& path);

}  // namespace bd::test
