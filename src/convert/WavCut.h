#pragma once
// Cutting a decoded image into tracks: the PCM bytes of a range of sample frames are
// copied unchanged into a WAV file of their own, so the tracks put together hold
// exactly the image's samples.

#include "base/Result.h"

#include <cstdint>
#include <optional>
#include <string>

namespace bd {

struct TPcmLayout {
  int64_t DataOffset = 0;
  int64_t DataBytes = 0;
  uint16_t FormatTag = 0;
  uint16_t Channels = 0;
  uint32_t SampleRate = 0;
  uint16_t BitsPerSample = 0;
  uint16_t BlockAlign = 0;

  int64_t SampleFrames() const { return BlockAlign == 0 ? 0 : DataBytes / BlockAlign; }
};

// Where the PCM of a WAV file lies; none for a file that is no PCM WAV.
std::optional<TPcmLayout> ReadPcmLayout(const std::string& wav);

// The sample frame at a CD frame (1/75 s).
int64_t SampleAtCdFrame(int64_t cdFrame, uint32_t sampleRate);

// Writes sample frames [first, end) of `image` (end clipped to the image) as the WAV
// file `target`.
TWriteResult CutWav(const std::string& image, const TPcmLayout& layout, int64_t first, int64_t end,
                    const std::string& target);

}  // namespace bd
