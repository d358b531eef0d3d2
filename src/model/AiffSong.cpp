// AIFF songs: the ID3v2 tag of the "ID3 " chunk and the stream properties of the "COMM"
// chunk.

#include "formats/AiffAudio.h"
#include "formats/ID3v2Library.h"
#include "model/SongFormats.h"

#include <cmath>

namespace bd {
namespace {

// As a WAV file's: the channel mode's name, and for AIFF-C the compression's name.
void ReadStream(const TAiffAudio& aiff, TSongPerformance& performance) {
  performance.Duration = aiff.Duration();
  performance.BitRateInt = static_cast<int32_t>(std::lround(aiff.Bitrate()));
  performance.BitRate = std::to_string(performance.BitRateInt);
  performance.SampleRate = std::to_string(std::lround(aiff.SampleRate()));
  performance.Channel = aiff.ChannelMode();
  performance.Encoder = aiff.CompressionName().empty() ? aiff.CompressionType() : aiff.CompressionName();
}

}  // namespace

void ReadAIFFSong(const std::string& fileName, TSong& song) {
  TID3v2Tag tag;
  tag.SkipPictureData = true;
  tag.LoadFromFile(fileName);
  ReadID3v2Fields(tag, song);
  TAiffAudio aiff;
  aiff.ReadFromFile(fileName);
  ReadStream(aiff, song.Performance);
}

TWriteResult WriteAIFFSong(const std::string& fileName, const TSong& song) {
  TID3v2Tag tag;
  TWriteResult result = LoadID3v2ForWriting(tag, fileName);
  if (result) result = SetID3v2Fields(tag, song);
  if (result) result = SaveID3v2Tag(tag, fileName);
  return result;
}

}  // namespace bd
