#include "formats/AiffAudio.h"

#include "base/Bytes.h"
#include "base/Stream.h"
#include "formats/ID3Chunks.h"
#include "formats/WavAudio.h"

#include <algorithm>
#include <cmath>

namespace bd {
namespace {

constexpr size_t kCommonSize = 18;            // channels, frames, sample size, rate
constexpr size_t kCompressedCommonSize = 22;  // and the compression type
constexpr size_t kLargestCommonRead = kCompressedCommonSize + 256;  // and its name

// Sample formats whose size field tells the bits each sample takes in the file.
constexpr std::string_view kPcmTypes[] = {"NONE", "twos", "sowt", "raw ", "in24", "in32", "fl32", "FL32", "fl64", "FL64"};
// G.711 samples take 8 bits, whatever size they decode to.
constexpr std::string_view kG711Types[] = {"alaw", "ALAW", "ulaw", "ULAW"};

template <size_t Count>
bool IsOneOf(std::string_view type, const std::string_view (&types)[Count]) {
  return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

// The sample rate, an 80-bit IEEE 754 extended number; one that no stream can have (below
// 1 Hz, beyond 32 bits, infinite or not a number) gives 0.
double SampleRateOf(const char* bytes) {
  const uint16_t signAndExponent = bytes::U16BE(bytes);
  const uint64_t mantissa = bytes::U64BE(bytes + 2);
  const int exponent = signAndExponent & 0x7FFF;
  const double rate = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  const bool possible = (signAndExponent & 0x8000) == 0 && exponent != 0x7FFF && rate >= 1 && rate <= UINT32_MAX;
  return possible ? rate : 0;
}

// A Pascal string: a length byte and as many characters.
std::string PascalString(std::string_view bytes) {
  if (bytes.empty()) return {};
  return std::string(bytes.substr(1, static_cast<uint8_t>(bytes[0])));
}

// The sample bytes of a "SSND" chunk that lie in the file, behind its offset and block
// size fields and the offset they give.
int64_t SoundBytes(TStream& stream, const TContainerChunk& chunk) {
  uint32_t offset = 0;
  if (!stream.Seek(chunk.DataStart()) || !stream.ReadU32BE(offset)) return 0;
  const int64_t end = std::min<int64_t>(chunk.DataStart() + static_cast<int64_t>(chunk.Size), stream.Size());
  return std::max<int64_t>(0, end - (chunk.DataStart() + 8 + int64_t{offset}));
}

}  // namespace

bool TAiffAudio::ReadFromFile(const std::string& FileName) {
  *this = {};
  const auto file = TFileStream::Open(FileName, TOpenMode::Read);
  TID3ChunkLayout layout;
  if (!file || !ReadID3ChunkLayout(*file, layout) || layout.Container != TID3Container::Aiff) return false;
  std::string form(4, '\0');
  if (!file->Seek(layout.ContainerStart + 8) || !file->ReadExact(form.data(), 4)) return false;
  std::string common;
  bool soundFound = false;
  ForEachChunk(*file, layout, [&](const TContainerChunk& chunk) {
    if (chunk.Is("COMM") && common.empty()) {
      const int64_t size = std::min<int64_t>({static_cast<int64_t>(std::min<uint64_t>(chunk.Size, kLargestCommonRead)),
                                              file->Size() - chunk.DataStart()});
      if (!file->Seek(chunk.DataStart()) || !file->ReadBytes(common, static_cast<size_t>(size))) common.clear();
    } else if (chunk.Is("SSND") && !soundFound) {
      soundBytes_ = SoundBytes(*file, chunk);
      soundFound = true;
    }
    return common.empty() || !soundFound;
  });
  valid_ = ReadCommon(common, form == "AIFC");
  if (!valid_) *this = {};
  return valid_;
}

bool TAiffAudio::ReadCommon(std::string_view data, bool compressed) {
  if (data.size() < (compressed ? kCompressedCommonSize : kCommonSize)) return false;
  channels_ = bytes::U16BE(data.data());
  sampleFrames_ = bytes::U32BE(data.data() + 2);
  sampleSize_ = bytes::U16BE(data.data() + 6);
  sampleRate_ = SampleRateOf(data.data() + 8);
  if (compressed) {
    compressionType_ = data.substr(kCommonSize, 4);
    compressionName_ = PascalString(data.substr(kCompressedCommonSize));
  }
  return true;
}

uint16_t TAiffAudio::StoredSampleBits() const {
  if (compressionType_.empty() || IsOneOf(compressionType_, kPcmTypes)) return sampleSize_;
  return IsOneOf(compressionType_, kG711Types) ? 8 : 0;
}

std::string_view TAiffAudio::ChannelMode() const { return ChannelModeName(channels_); }

double TAiffAudio::Duration() const { return sampleRate_ > 0 ? sampleFrames_ / sampleRate_ : 0; }

// Samples of other compressions take bits of their own: their rate is that of the bytes
// they take.
double TAiffAudio::Bitrate() const {
  if (const uint16_t bits = StoredSampleBits()) return static_cast<double>(channels_) * bits * sampleRate_ / 1000;
  const double duration = Duration();
  return duration > 0 ? soundBytes_ * 8 / duration / 1000 : 0;
}

}  // namespace bd
