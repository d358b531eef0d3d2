#include "formats/MpegAudio.h"

#include "base/Bytes.h"
#include "formats/ID3Chunks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace bd {
namespace {

// Frames are looked for block by block. Each block is read whole, but frames are only
// tried at its first kSearchStep offsets, so that the longest frame and the header after
// it always lie inside it; the next block starts right after the tried offsets.
constexpr size_t kBlockSize = 3458;
constexpr size_t kSearchStep = 1730;
constexpr size_t kHeaderSize = 4;
constexpr size_t kVBRHeaderSize = 128;
constexpr int64_t kID3v1Size = 128;
constexpr size_t kVendorSearchFrames = 5;

enum : uint8_t { kMpeg25 = 0, kMpegReserved = 1, kMpeg2 = 2, kMpeg1 = 3 };
enum : uint8_t { kLayerReserved = 0, kLayer3 = 1, kLayer2 = 2, kLayer1 = 3 };
enum : uint8_t { kModeStereo = 0, kModeDualChannel = 2, kModeMono = 3 };
enum : uint8_t {
  kEncoderUnknown,
  kEncoderXing,
  kEncoderFhG,
  kEncoderLame,
  kEncoderBlade,
  kEncoderGoGo,
  kEncoderShine,
  kEncoderQDesign,
};

constexpr std::array<std::string_view, 4> kVersionNames = {"MPEG 2.5", "MPEG ?", "MPEG 2", "MPEG 1"};
constexpr std::array<std::string_view, 4> kLayerNames = {"Layer ?", "Layer III", "Layer II", "Layer I"};
constexpr std::array<std::string_view, 5> kChannelModeNames = {"Stereo", "Joint Stereo", "Dual Channel", "Mono",
                                                                "Unknown"};
constexpr std::array<std::string_view, 4> kEmphasisNames = {"None", "50/15 ms", "Unknown", "CCIT J.17"};
constexpr std::array<std::string_view, 8> kEncoderNames = {"Unknown", "Xing",  "FhG",   "LAME",
                                                            "Blade",   "GoGo",  "Shine", "QDesign"};

// kbit/s by [MPEG 1][Layer I, II, III][bit-rate index]; MPEG 2 and 2.5 share a table.
constexpr uint16_t kBitRates[2][3][16] = {
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}}};

// Hz by [version][sample-rate index].
constexpr uint32_t kSampleRates[4][4] = {
    {11025, 12000, 8000, 0}, {0, 0, 0, 0}, {22050, 24000, 16000, 0}, {44100, 48000, 32000, 0}};

bool IsFrameHeader(const uint8_t* b) {
  const int version = (b[1] >> 3) & 3;
  const int layer = (b[1] >> 1) & 3;
  return b[0] == 0xFF && b[1] >= 0xE0 && version != kMpegReserved && layer != kLayerReserved && b[2] > 0x0F &&
         b[2] < 0xF0 && ((b[2] >> 2) & 3) != 3 && (b[3] & 3) != 2;
}

FrameData DecodeHeader(const uint8_t* b) {
  FrameData frame;
  std::copy_n(b, kHeaderSize, frame.Data.begin());
  frame.VersionID = (b[1] >> 3) & 3;
  frame.LayerID = (b[1] >> 1) & 3;
  frame.ProtectionBit = (b[1] & 1) == 0;
  frame.BitRateID = b[2] >> 4;
  frame.SampleRateID = (b[2] >> 2) & 3;
  frame.PaddingBit = (b[2] & 2) != 0;
  frame.PrivateBit = (b[2] & 1) != 0;
  frame.ModeID = b[3] >> 6;
  frame.ModeExtensionID = (b[3] >> 4) & 3;
  frame.CopyrightBit = (b[3] & 8) != 0;
  frame.OriginalBit = (b[3] & 4) != 0;
  frame.EmphasisID = b[3] & 3;
  return frame;
}

uint16_t TableBitRate(const FrameData& frame) {
  if (frame.VersionID == kMpegReserved || frame.LayerID == kLayerReserved) return 0;
  return kBitRates[frame.VersionID == kMpeg1][kLayer1 - frame.LayerID][frame.BitRateID & 15];
}

uint32_t TableSampleRate(const FrameData& frame) { return kSampleRates[frame.VersionID & 3][frame.SampleRateID & 3]; }

// Bytes per frame for one kbit/s at 1 kHz; times 8, the samples of a frame.
int Coefficient(const FrameData& frame) {
  if (frame.VersionID == kMpeg1) return frame.LayerID == kLayer1 ? 48 : 144;
  if (frame.LayerID == kLayer1) return 24;
  return frame.LayerID == kLayer2 ? 144 : 72;
}

int PaddingSize(const FrameData& frame) {
  if (!frame.PaddingBit) return 0;
  return frame.LayerID == kLayer1 ? 4 : 1;
}

size_t FrameLength(const FrameData& frame) {
  const uint32_t sampleRate = TableSampleRate(frame);
  if (sampleRate == 0) return 0;
  return static_cast<size_t>(Coefficient(frame)) * TableBitRate(frame) * 1000 / sampleRate + PaddingSize(frame);
}

// Offset of a Xing or VBRI header from the frame start: behind the side information.
size_t VBRHeaderOffset(const FrameData& frame) {
  const bool mono = frame.ModeID == kModeMono;
  if (frame.VersionID == kMpeg1) return mono ? 21 : 36;
  return mono ? 13 : 21;
}

const uint8_t* UnsignedBytes(std::string_view block) { return reinterpret_cast<const uint8_t*>(block.data()); }

int32_t I32BE(std::string_view block, size_t offset) {
  return static_cast<int32_t>(bytes::U32BE(block.data() + offset));
}

std::string ReadBlock(TStream& stream, int64_t offset, size_t size) {
  std::string block(size, '\0');
  block.resize(stream.Seek(offset) ? stream.Read(block.data(), size) : 0);
  return block;
}

// MPEG audio kept in a RIFF, RF64 or AIFF container ends with the chunk that holds it: a
// tag chunk may follow. Audio outside every chunk runs to `fileEnd`.
int64_t AudioEndInContainer(TStream& stream, const TID3ChunkLayout& container, int64_t audioStart, int64_t fileEnd) {
  int64_t end = fileEnd;
  ForEachChunk(stream, container, [&](const TContainerChunk& chunk) {
    const int64_t offset = audioStart - chunk.DataStart();
    if (offset >= 0 && static_cast<uint64_t>(offset) < chunk.Size)
      end = std::min(end, chunk.DataStart() + static_cast<int64_t>(std::min<uint64_t>(chunk.Size, fileEnd)));
    return chunk.End <= audioStart;
  });
  return end;
}

}  // namespace

void TMpegAudio::ResetData() {
  FFileLength = 0;
  FVendorID.clear();
  FVBR = VBRData();
  FFrame = FrameData();
  FMPEGStart = 0;
  FMPEGEnd = 0;
}

bool TMpegAudio::ReadFromFile(const std::string& FileName) {
  ResetData();
  FID3v1.ResetData();
  FID3v2.Clear();
  auto stream = TFileStream::Open(FileName, TOpenMode::Read);
  if (!stream) return false;
  // The container is told first, while the stream's buffer holds the file's head.
  TID3ChunkLayout container;
  const bool inContainer = ReadID3ChunkLayout(*stream, container);
  if (!stream->Seek(0)) return false;
  const int id3v2Result = FID3v2.LoadFromFile(*stream, FileName);
  if (id3v2Result != id3OK && id3v2Result != id3NoTag) return true;
  FID3v1.ReadFromStream(*stream);

  FFileLength = stream->Size();
  const int64_t audioEnd = FFileLength - FID3v1.TagSize();
  // A container's tag lies in a chunk of its own, not in front of the audio.
  FindFirstFrame(*stream, id3v2Result == id3OK && !inContainer ? FID3v2.Size : 0, audioEnd);
  if (!FFrame.Found) {
    // The tags stay: a writer that reads them here must not lose what it did not change.
    ResetData();
    return true;
  }
  FMPEGStart = FFrame.Position;
  FMPEGEnd = audioEnd;
  if (inContainer) FMPEGEnd = AudioEndInContainer(*stream, container, FMPEGStart, FMPEGEnd);
  if (FVendorID.empty()) FindVendorBeforeTag(*stream);
  return true;
}

// The search stops before the trailing tag: a header there is text, and a frame told by
// it would change with the tag.
void TMpegAudio::FindFirstFrame(TStream& stream, int64_t start, int64_t end) {
  for (int64_t offset = start; offset < end; offset += kSearchStep) {
    const auto size = static_cast<size_t>(std::min<int64_t>(kBlockSize, end - offset));
    const std::string block = ReadBlock(stream, offset, size);
    const bool found = FindFrame(block, offset);
    if (offset == start) FindVendor(block, kVendorSearchFrames * FFrame.Size);
    if (found || block.size() <= kSearchStep) return;  // every offset up to the end was tried
  }
}

// A frame counts only when another frame header follows it at its computed length.
bool TMpegAudio::FindFrame(std::string_view block, int64_t blockOffset) {
  const uint8_t* bytes = UnsignedBytes(block);
  for (size_t p = 0; p < kSearchStep && p + kHeaderSize <= block.size(); ++p) {
    if (!IsFrameHeader(bytes + p)) continue;
    const FrameData header = DecodeHeader(bytes + p);
    const size_t length = FrameLength(header);
    if (p + length + kHeaderSize > block.size() || !IsFrameHeader(bytes + p + length)) continue;
    const std::string_view vbrHeader = block.substr(std::min(block.size(), p + VBRHeaderOffset(header)));
    // The "Info" frame of a constant-bit-rate file holds no audio and is often written at
    // a lower bit rate than the audio (ffmpeg does): the stream is told by the next frame.
    if (vbrHeader.starts_with("Info")) p += length;
    TakeFrame(block, p);
    FFrame.Position += blockOffset;
    ReadVBRHeader(vbrHeader.substr(0, kVBRHeaderSize));
    return true;
  }
  return false;
}

void TMpegAudio::TakeFrame(std::string_view block, size_t position) {
  const uint8_t* header = UnsignedBytes(block) + position;
  FFrame = DecodeHeader(header);
  FFrame.Found = true;
  FFrame.Position = static_cast<int64_t>(position);
  FFrame.Size = static_cast<uint16_t>(FrameLength(FFrame));
  const std::string_view afterHeader = block.substr(position + kHeaderSize, 6);
  FFrame.Xing = afterHeader.size() == 6 && std::all_of(afterHeader.begin(), afterHeader.end(), [](char b) { return b == 0; });
}

void TMpegAudio::ReadVBRHeader(std::string_view header) {
  if (header.size() < kVBRHeaderSize) return;
  const std::string_view id = header.substr(0, 4);
  if (id == "Xing") {
    FVBR.Frames = I32BE(header, 8);
    FVBR.Bytes = I32BE(header, 12);
    FVBR.Scale = static_cast<uint8_t>(header[119]);
    const std::string_view vendor = header.substr(120, 8);
    FVBR.VendorID = vendor.substr(0, vendor.find('\0'));
  } else if (id == "VBRI") {
    FVBR.Scale = static_cast<uint8_t>(header[9]);
    FVBR.Bytes = I32BE(header, 10);
    FVBR.Frames = I32BE(header, 14);
  } else {
    return;  // "Info" of constant-bit-rate files included
  }
  FVBR.Found = true;
  FVBR.ID = id;
}

namespace {
// Where the last `mark` starts at or before `last` and at or after `first`: the first
// byte is looked for with memrchr, as the search runs through every MP3's first block.
std::optional<size_t> LastMark(std::string_view block, size_t first, size_t last, std::string_view mark) {
  for (size_t end = last + 1; end > first;) {
    const void* hit = ::memrchr(block.data() + first, mark.front(), end - first);
    if (hit == nullptr) return std::nullopt;
    const auto at = static_cast<size_t>(static_cast<const char*>(hit) - block.data());
    if (block.substr(at, mark.size()) == mark) return at;
    end = at;
  }
  return std::nullopt;
}
}  // namespace

// Looks backwards from the end of the block for an encoder mark.
void TMpegAudio::FindVendor(std::string_view block, size_t limit) {
  if (block.size() < 8) return;
  const size_t last = block.size() - 8;
  const size_t first = last - std::min(limit, last);
  const auto lame = LastMark(block, first, last, "LAME");
  const auto gogo = LastMark(block, first, last, "GOGO");
  if (lame && (!gogo || *lame > *gogo))
    FVendorID = block.substr(*lame, 8);
  else if (gogo)
    FVendorID = block.substr(*gogo, 4);
}

void TMpegAudio::FindVendorBeforeTag(TStream& stream) {
  const int64_t end = FFileLength - (FID3v1.Exists() ? kID3v1Size : 0);
  const int64_t start = std::max<int64_t>(0, end - static_cast<int64_t>(kBlockSize));
  FindVendor(ReadBlock(stream, start, static_cast<size_t>(end - start)), kVendorSearchFrames * FFrame.Size);
}

std::string_view TMpegAudio::Version() const { return kVersionNames[FFrame.VersionID & 3]; }

std::string_view TMpegAudio::Layer() const { return kLayerNames[FFrame.LayerID & 3]; }

std::string_view TMpegAudio::ChannelMode() const { return kChannelModeNames[std::min<uint8_t>(FFrame.ModeID, 4)]; }

std::string_view TMpegAudio::Emphasis() const { return kEmphasisNames[FFrame.EmphasisID & 3]; }

uint32_t TMpegAudio::SampleRate() const { return TableSampleRate(FFrame); }

uint16_t TMpegAudio::BitRate() const {
  if (!HasVBRFrames()) return TableBitRate(FFrame);
  const double frameBytes = static_cast<double>(FVBR.Bytes) / FVBR.Frames - PaddingSize(FFrame);
  const double kbits = std::nearbyint(frameBytes * SampleRate() / Coefficient(FFrame) / 1000);
  return static_cast<uint16_t>(std::clamp(kbits, 0.0, double{std::numeric_limits<uint16_t>::max()}));
}

int32_t TMpegAudio::Frames() const {
  if (FVBR.Found) return FVBR.Frames;
  return FFrame.Size == 0 ? 0 : static_cast<int32_t>((FMPEGEnd - FMPEGStart) / FFrame.Size);
}

double TMpegAudio::Duration() const {
  if (!FFrame.Found) return 0;
  if (HasVBRFrames()) return static_cast<double>(Coefficient(FFrame)) * FVBR.Frames * 8 / SampleRate();
  const uint16_t bitRate = TableBitRate(FFrame);
  return bitRate == 0 ? 0 : static_cast<double>(FMPEGEnd - FMPEGStart) * 8 / (bitRate * 1000.0);
}

int64_t TMpegAudio::Samples() const { return int64_t{Coefficient(FFrame)} * 8 * Frames(); }

bool TMpegAudio::Valid() const {
  return FFrame.Found && BitRate() >= 8 && BitRate() <= 448 && Duration() >= 0.1;
}

// Against 16-bit PCM of the same length with a 44-byte WAV header.
double TMpegAudio::Ratio() const {
  if (!Valid()) return 0;
  const int64_t bytesPerSample = FFrame.ModeID == kModeMono ? 2 : 4;
  return static_cast<double>(FFileLength) / static_cast<double>(Samples() * bytesPerSample + 44) * 100;
}

uint8_t TMpegAudio::EncoderID() const {
  if (!FFrame.Found) return kEncoderUnknown;
  return FVBR.Found ? EncoderFromVBRHeader() : EncoderFromFrame();
}

uint8_t TMpegAudio::EncoderFromVBRHeader() const {
  const std::string_view vendor = std::string_view(FVBR.VendorID).substr(0, 4);
  uint8_t id = kEncoderUnknown;
  if (FVBR.ID == "VBRI")
    id = kEncoderFhG;
  else if (vendor == "LAME")
    id = kEncoderLame;
  else if (vendor == "GOGO" || vendor == "MPGE")
    id = kEncoderGoGo;
  else
    id = kEncoderXing;
  if (FVendorID.starts_with("LAME")) id = kEncoderLame;
  return id;
}

// Without a VBR header the encoder is guessed from habits of the header bits; later
// matches win.
uint8_t TMpegAudio::EncoderFromFrame() const {
  const FrameData& f = FFrame;
  uint8_t id = kEncoderFhG;
  if (f.OriginalBit && f.ProtectionBit) id = kEncoderLame;
  if (TableBitRate(f) <= 160 && f.ModeID == kModeStereo) id = kEncoderBlade;
  if (f.CopyrightBit && f.OriginalBit && !f.ProtectionBit) id = kEncoderXing;
  if (f.Xing && f.OriginalBit) id = kEncoderXing;
  if (f.LayerID == kLayer2) id = kEncoderQDesign;
  if (f.ModeID == kModeDualChannel && f.ProtectionBit) id = kEncoderShine;
  if (FVendorID.starts_with("LAME")) id = kEncoderLame;
  if (FVendorID.starts_with("GOGO")) id = kEncoderGoGo;
  return id;
}

std::string TMpegAudio::Encoder() const {
  const uint8_t id = EncoderID();
  std::string name(kEncoderNames[id]);
  const std::string& vendor = FVBR.VendorID.empty() ? FVendorID : FVBR.VendorID;
  const auto digit = [&](size_t i) { return vendor[i] >= '0' && vendor[i] <= '9'; };
  if (id == kEncoderLame && vendor.size() > 7 && digit(4) && vendor[5] == '.' && digit(6) && digit(7))
    name += " " + vendor.substr(4, 4);
  return name;
}

}  // namespace bd
