/*
 * Reads a WAV file's sample layout and copies a span of its sample frames into a new WAV.
 * ReadPcmLayout turns the header read by TWAVfile into a TPcmLayout. CutWav uses that layout to
 * seek to the span's first frame and writes a plain 44-byte header followed by the copied bytes.
 * SampleAtCdFrame turns a CD frame (1/75 s) into a sample frame for the bounds.
 */
#include "convert/WavCut.h"

#include "base/Stream.h"
#include "formats/WavAudio.h"

#include <algorithm>
#include <cerrno>

namespace bd {
namespace {

// The WAV format tags for integer PCM, IEEE float and the extensible form.
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// A plain 44-byte header; an extensible source is written as plain PCM or float of the
// same layout, which every reader takes.
bool WriteHeader(TStream& stream, const TPcmLayout& layout, uint32_t dataBytes) {
  const uint16_t tag = layout.FormatTag == kFormatFloat ? kFormatFloat : kFormatPcm;
  // The RIFF size counts 36 header bytes after its own field plus the data; the byte rate is
  // SampleRate times BlockAlign, 44100 × 4 = 176400 for CD audio.
  return stream.WriteBytes("RIFF") && stream.WriteU32LE(36 + dataBytes) && stream.WriteBytes("WAVEfmt ") &&
         stream.WriteU32LE(16) && stream.WriteU16LE(tag) && stream.WriteU16LE(layout.Channels) &&
         stream.WriteU32LE(layout.SampleRate) && stream.WriteU32LE(layout.SampleRate * layout.BlockAlign) &&
         stream.WriteU16LE(layout.BlockAlign) && stream.WriteU16LE(layout.BitsPerSample) &&
         stream.WriteBytes("data") && stream.WriteU32LE(dataBytes);
}

}  // namespace

std::optional<TPcmLayout> ReadPcmLayout(const std::string& wav) {
  TWAVfile file;
  // Rejecting a zero block size means every layout returned has a nonzero frame size.
  if (!file.ReadFromFile(wav) || !file.Valid() || file.BlockAlign() == 0) return std::nullopt;
  const uint16_t tag = file.FormatID();
  if (tag != kFormatPcm && tag != kFormatFloat && tag != kFormatExtensible) return std::nullopt;
  TPcmLayout layout;
  layout.DataOffset = file.HeaderSize();
  // The data size is derived from the sample count times the frame size.
  layout.DataBytes = static_cast<int64_t>(file.SampleNumber()) * file.BlockAlign();
  layout.FormatTag = tag;
  layout.Channels = file.ChannelNumber();
  layout.SampleRate = file.SampleRate();
  layout.BitsPerSample = file.BitsPerSample();
  layout.BlockAlign = file.BlockAlign();
  return layout;
}

// Multiplying before dividing keeps the result exact in integers: frame 1 at 44100 Hz gives 588,
// frame 75 gives 44100.
int64_t SampleAtCdFrame(int64_t cdFrame, uint32_t sampleRate) { return cdFrame * sampleRate / 75; }

TWriteResult CutWav(const std::string& image, const TPcmLayout& layout, int64_t first, int64_t end,
                    const std::string& target) {
  // Bounds are clamped to the image: an end beyond it is cut to its last frame, and a first after
  // end gives a file with only a header.
  end = std::min(end, layout.SampleFrames());
  first = std::clamp<int64_t>(first, 0, end);
  const int64_t bytes = (end - first) * layout.BlockAlign;
  // The RIFF size field is 32-bit and must hold 36 plus the data, so longer spans fail with EFBIG.
  if (bytes > UINT32_MAX - 36) return TWriteResult::FromError(EFBIG);
  int error = 0;
  const auto source = TFileStream::Open(image, TOpenMode::Read, &error);
  if (!source) return TWriteResult::FromError(error);
  const auto output = TFileStream::Open(target, TOpenMode::Create, &error);
  if (!output) return TWriteResult::FromError(error);
  // The error reported is the output stream's, or EIO when it has none, also when the seek in the
  // source failed.
  if (!source->Seek(layout.DataOffset + first * layout.BlockAlign) ||
      !WriteHeader(*output, layout, static_cast<uint32_t>(bytes)) || !output->CopyFrom(*source, bytes) ||
      !output->Flush())
    return TWriteResult::FromError(output->LastError() != 0 ? output->LastError() : EIO);
  return TWriteResult::Success();
}

}  // namespace bd
