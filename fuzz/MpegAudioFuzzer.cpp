// MPEG audio: the first frame, the Xing or VBRI header, the encoder and both ID3 tags.

#include "FuzzSupport.h"
#include "FuzzTargets.h"

#include "formats/MpegAudio.h"

namespace bd::fuzz {

void FuzzMpegAudio(std::string_view input) {
  TMpegAudio audio;
  if (!audio.ReadFromFile(InputFile(input, ".mp3"))) return;
  audio.Version();
  audio.Layer();
  audio.BitRate();
  audio.SampleRate();
  audio.ChannelMode();
  audio.Emphasis();
  audio.Duration();
  audio.Encoder();
  audio.Samples();
  audio.Ratio();
}

}  // namespace bd::fuzz
