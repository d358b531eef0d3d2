/*
 * Reads the stream properties of a Monkey's Audio file without changing it. LoadFromFile clears
 * every field, reads the ID3v1, ID3v2 and APEv2 tags from one open stream, then seeks past the
 * ID3v2 tag to the "MAC " magic and 16-bit version. The version chooses the new (3.98 onward) or
 * old header reader. Both readers fill the sample format and hand frame counts to
 * TakeTotalSamples. Measure must come last, as it derives duration, bit rate and validity from
 * those totals and the tag sizes; Ratio then compares the file with uncompressed WAV.
 */
#include "formats/Monkey.h"

#include "base/Bytes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace bd {
namespace {

constexpr std::string_view kMagic = "MAC ";
constexpr int32_t kFirstNewHeaderVersion = 3980;
// The descriptor's fixed size counts the 6 bytes of magic and version already read; any extra
// bytes a larger descriptor declares are skipped.
constexpr uint32_t kDescriptorSize = 52;
// Only the first 24 header bytes are used; a shorter header is zero-filled up to this size.
constexpr size_t kNewHeaderSize = 24;
constexpr size_t kOldHeaderSize = 30;  // after the magic and the version
constexpr int64_t kWavHeaderSize = 44;

// Old-header format flags.
constexpr int32_t kFlag8Bit = 1;
constexpr int32_t kFlagPeakLevel = 4;
constexpr int32_t kFlag24Bit = 8;
constexpr int32_t kFlagSeekElements = 16;
constexpr int32_t kFlagWavNotStored = 32;

// Thousandths become a two-decimal number: version 3990 gives "3.99".
std::string VersionText(int32_t version) {
  char text[32];
  std::snprintf(text, sizeof text, "%4.2f", version / 1000.0);
  return text;
}

std::string CompressionName(int32_t level) {
  static constexpr std::string_view kNames[] = {"Unknown", "Fast", "Normal", "High", "Extra High", "Insane",
                                                "BrainDead"};
  // Only multiples of 1000 from 0 to 6000 have a name, 2000 giving "Normal"; 2500 or -1000 come
  // back as decimal text.
  if (level % 1000 != 0 || level < 0 || level > 6000) return std::to_string(level);
  return std::string(kNames[level / 1000]);
}

// Before 3.98 the blocks per frame follow from the version (and, for 3.80 to 3.89, the
// compression level).
uint32_t OldBlocksPerFrame(int32_t version, int32_t compression) {
  if (version >= 3950) return 294912;
  // Version 3850 at compression 4000 gets 73728 blocks; at compression 3000 it falls through to
  // 9216.
  if (version >= 3900 || (version >= 3800 && compression == 4000)) return 73728;
  return 9216;
}

}  // namespace

void TMonkey::ResetData() {
  *this = TMonkey();
}

bool TMonkey::LoadFromFile(const std::string& FileName) {
  ResetData();
  auto stream = TFileStream::Open(FileName, TOpenMode::Read);
  if (!stream) return false;
  FFileSize = stream->Size();

  FID3v1.ReadFromStream(*stream);
  // Reading ID3v1 moves the stream, so it returns to 0 for the ID3v2 tag.
  const bool hasID3v2 = stream->Seek(0) && FID3v2.LoadFromStream(*stream) == id3OK;
  const bool hasAPEv2 = FAPEtag.LoadFromStream(*stream) == apeOK;
  // The footer's 10 bytes are added so that the seek below lands after the whole tag.
  const int64_t id3v2Size = hasID3v2 ? FID3v2.Size + (FID3v2.FooterPresent ? 10 : 0) : 0;
  const int64_t tagBytes = FID3v1.TagSize() + id3v2Size + (hasAPEv2 ? FAPEtag.Size : 0);

  // The Monkey's Audio header follows the ID3v2 tag, or starts the file when there is none.
  if (!stream->Seek(id3v2Size) || !ReadHeader(*stream)) return false;
  Measure(tagBytes);
  return FValid;
}

bool TMonkey::ReadHeader(TStream& stream) {
  std::string start;
  if (!stream.ReadBytes(start, 6) || !start.starts_with(kMagic)) return false;
  FVersion = bytes::U16LE(start.data() + 4);
  FVersionStr = VersionText(FVersion);
  return FVersion >= kFirstNewHeaderVersion ? ReadNewHeader(stream) : ReadOldHeader(stream);
}

bool TMonkey::ReadNewHeader(TStream& stream) {
  std::string descriptor;
  if (!stream.ReadBytes(descriptor, kDescriptorSize - 6)) return false;
  // Offsets are those of the whole descriptor; the 6 bytes already read are taken off.
  const auto field = [&](size_t offset) { return bytes::U32LE(descriptor.data() + offset - 6); };
  const uint32_t descriptorSize = field(8);
  const uint32_t headerSize = field(12);
  if (descriptorSize > kDescriptorSize && !stream.Skip(descriptorSize - kDescriptorSize)) return false;

  // A shorter header leaves the fields it lacks at 0.
  std::string header;
  if (!stream.ReadBytes(header, std::min<size_t>(headerSize, kNewHeaderSize))) return false;
  header.resize(kNewHeaderSize, '\0');
  const char* h = header.data();
  FCompressionMode = bytes::U16LE(h);
  FFormatFlags = bytes::U16LE(h + 2);
  FBits = bytes::U16LE(h + 16);
  FChannels = bytes::U16LE(h + 18);
  FSampleRate = static_cast<int32_t>(bytes::U32LE(h + 20));
  // Offset 12 holds total frames, 4 blocks per frame, 8 the blocks of the final frame.
  TakeTotalSamples(bytes::U32LE(h + 12), bytes::U32LE(h + 4), bytes::U32LE(h + 8));
  return true;
}

bool TMonkey::ReadOldHeader(TStream& stream) {
  std::string header;
  if (!stream.ReadBytes(header, kOldHeaderSize)) return false;
  // As in the new header, offsets count from the magic, which this buffer lacks.
  const auto field = [&](size_t offset) { return header.data() + offset - 6; };
  FCompressionMode = bytes::U16LE(field(6));
  FFormatFlags = bytes::U16LE(field(8));
  FChannels = bytes::U16LE(field(10));
  FSampleRate = static_cast<int32_t>(bytes::U32LE(field(12)));
  FBits = (FFormatFlags & kFlag24Bit) != 0 ? 24 : (FFormatFlags & kFlag8Bit) != 0 ? 8 : 16;
  FHasPeakLevel = (FFormatFlags & kFlagPeakLevel) != 0;
  FHasSeekElements = (FFormatFlags & kFlagSeekElements) != 0;
  FWavNotStored = (FFormatFlags & kFlagWavNotStored) != 0;
  if (FHasPeakLevel) {
    FPeakLevel = bytes::U32LE(field(32));
    // Samples are signed: full scale is 2^(bits - 1).
    FPeakLevelRatio = FPeakLevel / std::ldexp(1.0, FBits - 1) * 100;
  }
  // Old headers store no blocks per frame, so it comes from version and compression.
  TakeTotalSamples(bytes::U32LE(field(24)), OldBlocksPerFrame(FVersion, FCompressionMode), bytes::U32LE(field(28)));
  return true;
}

void TMonkey::TakeTotalSamples(uint32_t totalFrames, uint32_t blocksPerFrame, uint32_t finalFrameBlocks) {
  // Zero frames leave the total at 0, which makes Measure report the file invalid.
  if (totalFrames == 0) return;
  // Two 32-bit factors need all 64 bits unsigned; no real file comes near the limit.
  const uint64_t samples = uint64_t{totalFrames - 1} * blocksPerFrame + finalFrameBlocks;
  FTotalSamples = static_cast<int64_t>(std::min<uint64_t>(samples, std::numeric_limits<int64_t>::max()));
}

// The bit rate counts the audio only: the tags' bytes are taken off the file size.
void TMonkey::Measure(int64_t tagBytes) {
  FCompressionModeStr = CompressionName(FCompressionMode);
  // A sample rate of 0 leaves the duration 0, which also skips the bit rate.
  if (FSampleRate > 0) FDuration = static_cast<double>(FTotalSamples) / FSampleRate;
  if (FDuration > 0) {
    // Tags larger than the file give 0 audio bytes rather than a negative size. For example,
    // 5,000,000 audio bytes over 100 s give 400 kbit/s.
    const int64_t audioBytes = std::max<int64_t>(FFileSize - tagBytes, 0);
    // A duration of a few samples at a high rate gives rates beyond any real stream.
    const double kbits = std::nearbyint(audioBytes * 8 / 1000.0 / FDuration);
    FBitrate = static_cast<int32_t>(std::min(kbits, double{std::numeric_limits<int32_t>::max()}));
  }
  FValid = FBits > 0 && FSampleRate > 0 && FTotalSamples > 0 && FChannels > 0;
}

double TMonkey::Ratio() const {
  // An invalid file returns 0 before any division by a zero sample count.
  if (!FValid) return 0.0;
  // 44100 samples, 2 channels, 16 bits give 176400 + 44 = 176444 bytes. The whole file, tags
  // included, is measured against that.
  const double wavBytes = static_cast<double>(FTotalSamples) * FChannels * (FBits / 8.0) + kWavHeaderSize;
  return FFileSize / wavBytes * 100;
}

}  // namespace bd
