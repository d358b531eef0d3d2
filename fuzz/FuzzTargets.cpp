#include "FuzzTargets.h"

#include <array>

namespace bd::fuzz {

std::span<const TFuzzTarget> FuzzTargets() {
  static constexpr std::array<TFuzzTarget, 13> kTargets = {{
      {"ID3v1", FuzzID3v1},
      {"ID3v2", FuzzID3v2},
      {"MpegAudio", FuzzMpegAudio},
      {"WavAudio", FuzzWavAudio},
      {"CueSheet", FuzzCueSheet},
      {"APEv2", FuzzAPEv2},
      {"Monkey", FuzzMonkey},
      {"Flac", FuzzFlac},
      {"OggPages", FuzzOggPages},
      {"VorbisOpus", FuzzVorbisOpus},
      {"MP4", FuzzMP4},
      {"ASF", FuzzASF},
      {"ReadSong", FuzzReadSong},
  }};
  return kTargets;
}

}  // namespace bd::fuzz
