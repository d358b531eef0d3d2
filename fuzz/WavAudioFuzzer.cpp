// RIFF WAVE files: the format, the data chunk, the ID3v2 tag chunk and the search for
// digital silence at either end of the audio.

#include "FuzzSupport.h"
#include "FuzzTargets.h"

#include "formats/WavAudio.h"

namespace bd::fuzz {

void FuzzWavAudio(std::string_view input) {
  TWAVfile wav;
  if (!wav.ReadFromFile(InputFile(input, ".wav"))) return;
  wav.Format();
  wav.ChannelMode();
  wav.Duration();
  wav.Ratio();
  if (wav.Valid()) wav.FindSilence(true, true);
}

}  // namespace bd::fuzz
