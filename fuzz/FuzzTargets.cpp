/*
 * Holds the one table that pairs each target's name with its body. It is static and constexpr, so
 * the returned span stays valid for the whole program.
 */
#include "FuzzTargets.h"

#include <array>

namespace bd::fuzz {

std::span<const TFuzzTarget> FuzzTargets() {
  // The size 22 must equal the number of entries; any entry left out would have an empty name and
  // a null body.
  static constexpr std::array<TFuzzTarget, 22> kTargets = {{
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
      {"WriteMp3", FuzzWriteMp3},
      {"WriteWav", FuzzWriteWav},
      {"WriteAiff", FuzzWriteAiff},
      {"WriteFlac", FuzzWriteFlac},
      {"WriteOgg", FuzzWriteOgg},
      {"WriteMp4", FuzzWriteMp4},
      {"WriteApe", FuzzWriteApe},
      {"WriteWma", FuzzWriteWma},
      {"WriteCue", FuzzWriteCue},
  }};
  return kTargets;
}

}  // namespace bd::fuzz
