#include "convert/RipChecksums.h"

#include <algorithm>

#include <zlib.h>

namespace bd {
namespace {

constexpr int64_t kSamplesPerSector = 588;
constexpr int64_t kSkippedSectors = 5;

}  // namespace

TRipChecksums::TRipChecksums(int64_t samples, bool firstTrack, bool lastTrack)
    : crc_(static_cast<uint32_t>(crc32(0, nullptr, 0))),
      firstCounted_(firstTrack ? kSkippedSectors * kSamplesPerSector : 1),
      lastCounted_(lastTrack ? samples - kSkippedSectors * kSamplesPerSector : samples) {}

void TRipChecksums::Add(std::string_view pcm) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
  size_t size = pcm.size();
  // zlib takes at most 4 GB a call; one rip's pieces are far smaller, but stay exact.
  for (size_t done = 0; done < size;) {
    const size_t piece = std::min<size_t>(size - done, 1u << 30);
    crc_ = static_cast<uint32_t>(crc32(crc_, bytes + done, static_cast<uInt>(piece)));
    done += piece;
  }
  while (partialBytes_ > 0 && partialBytes_ < 4 && size > 0) {
    partial_[partialBytes_++] = *bytes++;
    --size;
  }
  if (partialBytes_ == 4) {
    AddSample(uint32_t{partial_[0]} | uint32_t{partial_[1]} << 8 | uint32_t{partial_[2]} << 16 |
              uint32_t{partial_[3]} << 24);
    partialBytes_ = 0;
  }
  for (; size >= 4; bytes += 4, size -= 4)
    AddSample(uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24);
  while (size > 0) {
    partial_[partialBytes_++] = *bytes++;
    --size;
  }
}

// A sample is the left channel in the low and the right in the high half of a 32-bit
// word, weighted by its 1-based position in the track.
void TRipChecksums::AddSample(uint32_t sample) {
  ++position_;
  if (position_ < firstCounted_ || position_ > lastCounted_) return;
  const uint64_t product = uint64_t{sample} * static_cast<uint32_t>(position_);
  v1_ += static_cast<uint32_t>(product);
  v2_ += static_cast<uint32_t>(product) + static_cast<uint32_t>(product >> 32);
}

TTrackChecksums TRipChecksums::Result() const { return {crc_, v1_, v2_}; }

}  // namespace bd
