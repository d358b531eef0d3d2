#include "formats/WavAudio.h"

#include "base/Bytes.h"
#include "base/SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <optional>

namespace bd {
namespace {

constexpr int64_t kMinimumFileSize = 36;  // RIFF header and a 16-byte format chunk
constexpr int64_t kChunkHeaderSize = 8;
constexpr uint32_t kFormatFieldsSize = 16;
constexpr int64_t kSilenceUnit = 4;  // one frame of 16-bit stereo
constexpr int64_t kSilenceBlockUnits = 16 * 1024;

enum : uint16_t {
  kPcm = 1,
  kMicrosoftAdpcm = 2,
  kIeeeFloat = 3,
  kALaw = 6,
  kMuLaw = 7,
  kImaAdpcm = 17,
  kMpegLayer3 = 85,
  kExtensible = 0xFFFE,
};

// Formats whose block is one sample frame, so that the data size tells the sample count.
bool IsPcmLike(uint16_t format) {
  return format == kPcm || format == kIeeeFloat || format == kALaw || format == kMuLaw || format == kExtensible;
}

std::optional<std::string> ReadAt(TStream& stream, int64_t offset, size_t count) {
  std::string bytes;
  if (!stream.Seek(offset) || !stream.ReadBytes(bytes, count)) return std::nullopt;
  return bytes;
}

bool WriteAt(TStream& stream, int64_t offset, std::string_view bytes) {
  return stream.Seek(offset) && stream.WriteBytes(bytes);
}

std::string U32LEBytes(uint32_t value) {
  std::string bytes;
  bytes::AppendU32LE(bytes, value);
  return bytes;
}

// The tag as its own save lays it into a chunk: filling the old chunk when it fits, so
// that nothing behind it moves, else with the tag's padding in a chunk of even size.
int RenderTagChunkData(TID3v2Tag& tag, const TID3ChunkLayout& layout, int64_t fileSize, std::string& data) {
  TMemoryStream bare;
  if (const int result = tag.SaveToStream(bare, 0); result != id3OK) return result;
  const int64_t needed = bare.Size();
  const int64_t room =
      layout.TagChunkFound ? std::min<int64_t>(layout.TagChunkSize, fileSize - layout.TagDataStart()) : 0;
  const int64_t size = room >= needed ? room : (needed + tag.PaddingToWrite + 1) & ~int64_t{1};
  if (size > UINT32_MAX) return id3ContainerTooLarge;
  TMemoryStream padded;
  const int result = tag.SaveToStream(padded, static_cast<uint32_t>(size - needed));
  data = padded.TakeBytes();
  return result;
}

bool HasNothingToWrite(const TID3v2Tag& tag) { return !tag.Loaded && tag.CalculateTagSize(0) == 10; }

// A streamed file leaves its data size 0: its audio runs to `end`, the container's, but
// not into a tag chunk or INFO list that readers find behind the data chunk's header.
int64_t StreamedAudioEnd(const TID3ChunkLayout& layout, int64_t audioStart, int64_t end) {
  if (layout.TagChunkFound && layout.TagChunkStart >= audioStart) end = std::min(end, layout.TagChunkStart);
  if (layout.InfoListFound && layout.InfoListStart >= audioStart) end = std::min(end, layout.InfoListStart);
  return std::max(end, audioStart);
}

}  // namespace

void TWAVfile::ResetData() {
  FValid = false;
  FFormatSize = 0;
  FFormatID = 0;
  FChannelNumber = 0;
  FSampleRate = 0;
  FBytesPerSecond = 0;
  FBlockAlign = 0;
  FBitsPerSample = 0;
  FSampleNumber = 0;
  FHeaderSize = 0;
  FFileSize = 0;
  FFileName.clear();
  FAmountTrimBegin = 0;
  FAmountTrimEnd = 0;
  FBitrate = 0;
  FDataSize = 0;
  FFormatOffset = 0;
}

bool TWAVfile::ReadFromFile(const std::string& FileName) {
  ResetData();
  auto stream = TFileStream::Open(FileName, TOpenMode::Read);
  if (!stream) {
    FID3v2.Clear();
    return false;
  }
  // The tag comes from the same open as the format, which it leaves elsewhere.
  FID3v2.LoadFromFile(*stream, FileName);
  if (stream->Size() < kMinimumFileSize || !stream->Seek(0)) return false;
  FFileName = FileName;
  FValid = ReadChunks(*stream);
  if (!FValid) {
    ResetData();
    FFileName = FileName;
  }
  return true;
}

// Walks the chunks for "fmt " and the "data" chunk after it, wherever other chunks
// (LIST, fact, JUNK, bext) stand.
bool TWAVfile::ReadChunks(TStream& stream) {
  TID3ChunkLayout layout;
  if (!ReadID3ChunkLayout(stream, layout) || layout.Container != TID3Container::RiffWave) return false;
  bool hasFormat = false;
  bool formatRead = true;
  bool hasData = false;
  bool streamed = false;
  ForEachChunk(stream, layout, [&](const TContainerChunk& chunk) {
    if (chunk.Is("fmt ") && !hasFormat) {
      formatRead = ReadFormat(stream, chunk);
      FFormatOffset = chunk.Start;
      hasFormat = true;
    } else if (chunk.Is("data") && hasFormat) {
      FHeaderSize = chunk.DataStart();
      // Streamed and cut files state more data than they hold.
      FDataSize = std::min<int64_t>(static_cast<int64_t>(chunk.Size), stream.Size() - chunk.DataStart());
      streamed = chunk.Size == 0;
      hasData = true;
    }
    return formatRead && !hasData;
  });
  if (!hasFormat || !formatRead || FChannelNumber == 0) return false;
  if (!hasData) FHeaderSize = stream.Size();

  FFileSize = static_cast<int64_t>(layout.ContainerSize) + kChunkHeaderSize;
  if (FFileSize < FHeaderSize) FFileSize = stream.Size();  // a size field that cannot be right
  FHeaderSize = std::min(FHeaderSize, FFileSize);
  if (streamed) FDataSize = StreamedAudioEnd(layout, FHeaderSize, std::min(FFileSize, stream.Size())) - FHeaderSize;
  if (IsPcmLike(FFormatID))
    FSampleNumber = FBlockAlign == 0 ? 0 : static_cast<uint32_t>(FDataSize / FBlockAlign);
  else  // a compressed block holds many samples: count them by the byte rate
    FSampleNumber = FBytesPerSecond == 0 ? 0 : static_cast<uint32_t>(FDataSize * FSampleRate / FBytesPerSecond);
  FBitrate = FBytesPerSecond * 8 / 1000.0;
  return true;
}

bool TWAVfile::ReadFormat(TStream& stream, const TContainerChunk& chunk) {
  if (chunk.Size < kFormatFieldsSize) return false;
  const auto fields = ReadAt(stream, chunk.DataStart(), kFormatFieldsSize);
  if (!fields) return false;
  const char* f = fields->data();
  FFormatSize = static_cast<uint32_t>(chunk.Size);
  FFormatID = bytes::U16LE(f);
  FChannelNumber = static_cast<uint8_t>(bytes::U16LE(f + 2));
  FSampleRate = bytes::U32LE(f + 4);
  FBytesPerSecond = bytes::U32LE(f + 8);
  FBlockAlign = bytes::U16LE(f + 12);
  FBitsPerSample = static_cast<uint8_t>(bytes::U16LE(f + 14));
  return true;
}

std::string_view TWAVfile::Format() const {
  switch (FFormatID) {
    case kPcm: return "Windows PCM";
    case kMicrosoftAdpcm: return "Microsoft ADPCM";
    case kALaw: return "A-LAW";
    case kMuLaw: return "MU-LAW";
    case kImaAdpcm: return "DVI/IMA ADPCM";
    case kMpegLayer3: return "MPEG Layer III";
    default: return "";
  }
}

std::string_view TWAVfile::ChannelMode() const { return ChannelModeName(FChannelNumber); }

double TWAVfile::Duration() const {
  if (!FValid) return 0;
  if (FSampleNumber != 0 && FSampleRate != 0) return static_cast<double>(FSampleNumber) / FSampleRate;
  if (FSampleNumber == 0 && FBytesPerSecond != 0) return static_cast<double>(FDataSize) / FBytesPerSecond;
  return 0;
}

double TWAVfile::Ratio() const {
  if (!FValid) return 0;
  double samples = FSampleNumber;
  if (samples == 0 && FBytesPerSecond != 0)
    samples = static_cast<double>(FDataSize) / FBytesPerSecond * FSampleRate;
  const double pcmSize = samples * FBitsPerSample * FChannelNumber / 8 + 44;
  return static_cast<double>(FFileSize) / pcmSize * 100;
}

// The skipped samples become the tail of an enlarged format chunk; the old "data" mark
// is cleared and a new one written in front of the first kept sample.
bool TWAVfile::TrimFromBeginning(uint32_t Samples) {
  const int64_t skipped = int64_t{FBlockAlign} * Samples;
  const int64_t formatEnd = FFormatOffset + kChunkHeaderSize + FFormatSize + (FFormatSize & 1);
  // Growing by an odd count would move the pad byte that readers expect after the chunk.
  if (!FValid || !IsPcmLike(FFormatID) || Samples > FSampleNumber || skipped % 2 != 0 ||
      FHeaderSize != formatEnd + kChunkHeaderSize)
    return false;
  auto stream = TFileStream::Open(FFileName, TOpenMode::ReadWrite);
  if (!stream) return false;
  const uint32_t dataSize = (FSampleNumber - Samples) * FBlockAlign;
  if (!WriteAt(*stream, FFormatOffset + 4, U32LEBytes(FFormatSize + static_cast<uint32_t>(skipped))) ||
      !WriteAt(*stream, FHeaderSize - kChunkHeaderSize, std::string(4, '\0')) ||
      !WriteAt(*stream, FHeaderSize + skipped - kChunkHeaderSize, "data" + U32LEBytes(dataSize)) || !stream->Flush())
    return false;
  FFormatSize += static_cast<uint32_t>(skipped);
  FSampleNumber -= Samples;
  FHeaderSize += skipped;
  FDataSize = dataSize;
  return true;
}

bool TWAVfile::TrimFromEnd(uint32_t Samples) {
  if (!FValid || !IsPcmLike(FFormatID) || Samples > FSampleNumber) return false;
  auto stream = TFileStream::Open(FFileName, TOpenMode::ReadWrite);
  // Cutting the file would lose the chunks after the data, an "id3 " tag among them.
  if (!stream || stream->Size() > DataEnd() + (FDataSize & 1)) return false;
  const uint32_t dataSize = (FSampleNumber - Samples) * FBlockAlign;
  const int64_t newSize = FHeaderSize + dataSize;
  if (!WriteAt(*stream, 4, U32LEBytes(static_cast<uint32_t>(newSize - kChunkHeaderSize))) ||
      !WriteAt(*stream, FHeaderSize - 4, U32LEBytes(dataSize)) || !stream->Truncate(newSize) || !stream->Flush())
    return false;
  FSampleNumber -= Samples;
  FDataSize = dataSize;
  FFileSize = newSize;
  return true;
}

bool TWAVfile::FindSilence(bool FromBeginning, bool FromEnd) {
  if (!FValid) return false;
  auto stream = TFileStream::Open(FFileName, TOpenMode::Read);
  if (!stream) return false;
  const auto begin = FromBeginning ? CountSilence(*stream, false) : std::optional<uint32_t>(FAmountTrimBegin);
  const auto end = FromEnd ? CountSilence(*stream, true) : std::optional<uint32_t>(FAmountTrimEnd);
  if (!begin || !end) return false;
  FAmountTrimBegin = *begin;
  FAmountTrimEnd = *end;
  return true;
}

// All-zero 4-byte units from the start of the audio data on, or back from its end,
// read block by block.
std::optional<uint32_t> TWAVfile::CountSilence(TStream& stream, bool backwards) const {
  const int64_t begin = FHeaderSize;
  const int64_t end = std::min(DataEnd(), stream.Size());
  const int64_t units = std::max<int64_t>(0, (end - begin) / kSilenceUnit);
  uint32_t silent = 0;
  for (int64_t done = 0; done < units;) {
    const int64_t count = std::min(units - done, kSilenceBlockUnits);
    const int64_t offset = backwards ? end - (done + count) * kSilenceUnit : begin + done * kSilenceUnit;
    const auto block = ReadAt(stream, offset, static_cast<size_t>(count * kSilenceUnit));
    if (!block) return std::nullopt;
    for (int64_t i = 0; i < count; ++i) {
      const int64_t unit = backwards ? count - 1 - i : i;
      if (bytes::U32LE(block->data() + unit * kSilenceUnit) != 0) return silent;
      ++silent;
    }
    done += count;
  }
  return silent;
}

std::string_view ChannelModeName(unsigned channels) {
  switch (channels) {
    case 0: return "Unknown";
    case 1: return "Mono";
    case 2: return "Stereo";
    default: return "Multichannel";
  }
}

int SaveID3v2AndRiffInfo(const std::string& FileName, TID3v2Tag& Tag, const TRiffInfo& Info) {
  int error = 0;
  const auto file = TFileStream::Open(FileName, TOpenMode::Read, &error);
  if (!file) {
    errno = error;
    return id3CannotOpen;
  }
  TID3ChunkLayout layout;
  if (!ReadID3ChunkLayout(*file, layout) || !layout.InfoListFound) return id3OtherError;
  std::optional<std::string> tagData;
  if (!HasNothingToWrite(Tag)) {
    tagData.emplace();
    if (const int rendered = RenderTagChunkData(Tag, layout, file->Size(), *tagData); rendered != id3OK)
      return rendered;
  }
  TID3ChunkEdit edit;
  const std::string infoData = Info.ChunkData();
  if (const int planned = PlanID3ChunkAndInfoList(layout, file->Size(), tagData, infoData, edit); planned != id3OK)
    return planned;
  TReplaceOptions options;
  options.BusyMayWriteInPlace = true;
  return ReplaceFileRegions(FileName, edit.Regions(), options).CodeIn(kID3ReplaceCodes);
}

}  // namespace bd
