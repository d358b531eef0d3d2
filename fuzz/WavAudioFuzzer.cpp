// RIFF WAVE files: the format, the data chunk, the ID3v2 tag chunk, the search for
// digital silence at either end of the audio, and the INFO list with a changed item.

#include "FuzzSupport.h"
#include "FuzzTargets.h"

#include "formats/WavAudio.h"

namespace bd::fuzz {

void FuzzWavAudio(std::string_view input) {
  const std::string path = InputFile(input, ".wav");
  TRiffInfo info;
  if (info.LoadFromFile(path)) {
    info.GetText("INAM");
    info.SetText("IART", "Artist");
    info.ChunkData();
  }
  TWAVfile wav;
  if (!wav.ReadFromFile(path)) return;
  wav.Format();
  wav.ChannelMode();
  wav.Duration();
  wav.Ratio();
  if (wav.Valid()) wav.FindSilence(true, true);
}

}  // namespace bd::fuzz
