#pragma once
// The checksums a secure rip reports for each track: the CRC-32 of its PCM bytes and
// its AccurateRip checksums of version 1 and 2. AccurateRip leaves out the first five
// sectors but one sample of a disc's first track and the last five sectors of its last
// track, so that rips of drives with different read offsets still agree.

#include <cstdint>
#include <string_view>

namespace bd {

struct TTrackChecksums {
  uint32_t Crc32 = 0;
  uint32_t AccurateRipV1 = 0;
  uint32_t AccurateRipV2 = 0;
};

class TRipChecksums {
 public:
  // `samples`: the track's length in stereo samples (4 bytes each).
  TRipChecksums(int64_t samples, bool firstTrack, bool lastTrack);

  // The track's PCM bytes in order, in pieces of any size.
  void Add(std::string_view pcm);
  TTrackChecksums Result() const;

 private:
  void AddSample(uint32_t sample);

  uint32_t crc_ = 0;
  uint32_t v1_ = 0;
  uint32_t v2_ = 0;
  int64_t position_ = 0;  // samples seen so far
  int64_t firstCounted_;  // 1-based positions counted by AccurateRip
  int64_t lastCounted_;
  uint8_t partial_[4] = {};  // a sample cut between two pieces
  size_t partialBytes_ = 0;
};

}  // namespace bd
