// WAV songs: the ID3v2 tag of the RIFF file and the stream properties of its format.

#include "formats/WavAudio.h"
#include "model/SongFormats.h"

#include <cmath>

namespace bd {
namespace {

void ReadStream(const TWAVfile& wav, TSongPerformance& performance) {
  performance.Duration = wav.Duration();
  performance.BitRateInt = static_cast<int32_t>(std::lround(wav.Bitrate()));
  performance.BitRate = std::to_string(performance.BitRateInt);
  performance.SampleRate = std::to_string(wav.SampleRate());
  performance.Channel = wav.ChannelMode();
  performance.Encoder = wav.Format();
}

}  // namespace

void ReadWAVSong(const std::string& fileName, TSong& song) {
  TWAVfile wav;
  wav.ReadFromFile(fileName);
  ReadID3v2Fields(wav.ID3v2(), song);
  ReadStream(wav, song.Performance);
}

TWriteResult WriteWAVSong(const std::string& fileName, const TSong& song) {
  TID3v2Tag tag;
  TWriteResult result = LoadID3v2ForWriting(tag, fileName);
  if (result) result = SetID3v2Fields(tag, song);
  if (result) result = SaveID3v2Tag(tag, fileName);
  return result;
}

}  // namespace bd
