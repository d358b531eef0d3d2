#include "formats/ID3Chunks.h"

#include "base/Bytes.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace bd {
namespace {


constexpr uint32_t kRF64SizeMarker = 0xFFFFFFFF;

bool IsFourCC(const char* bytes, std::string_view code) { return std::memcmp(bytes, code.data(), 4) == 0; }

// "id3 " (the usual WAV spelling) and "ID3 " (AIFF, and WAV files of some writers).
bool IsTagChunkID(const char* id) {
  return (id[0] == 'i' || id[0] == 'I') && (id[1] == 'd' || id[1] == 'D') && id[2] == '3' && id[3] == ' ';
}

bool LooksLikeChunkID(const char* id) {
  return std::all_of(id, id + 4, [](char c) { return c >= 0x20 && c <= 0x7E; });
}

bool BigEndianSizes(const TID3ChunkLayout& layout) { return layout.Container == TID3Container::Aiff; }

bool ReadSize32(TStream& stream, bool bigEndian, uint32_t& value) {
  return bigEndian ? stream.ReadU32BE(value) : stream.ReadU32LE(value);
}

void AppendSize32(std::string& out, bool bigEndian, uint32_t value) {
  bigEndian ? bytes::AppendU32BE(out, value) : bytes::AppendU32LE(out, value);
}

// Chunks of odd size are followed by a pad byte; some writers leave it out, which shows
// as a chunk header starting right at the odd position, or as the end of the file.
bool PadByteFollows(TStream& stream, int64_t position) {
  char next[4] = {};
  if (!stream.Seek(position) || !stream.ReadExact(next, 1)) return false;
  if (next[0] == 0) return true;
  return !stream.ReadExact(next + 1, 3) || !LooksLikeChunkID(next);
}

int64_t ChunkEnd(TStream& stream, int64_t start, uint64_t dataSize) {
  int64_t end = start + 8 + static_cast<int64_t>(std::min<uint64_t>(dataSize, INT64_MAX / 2));
  if ((dataSize & 1) && PadByteFollows(stream, end)) ++end;
  return end;
}

bool ReadContainerHeader(TStream& stream, TID3ChunkLayout& layout) {
  char magic[4], form[4];
  uint32_t size = 0;
  layout.ContainerStart = stream.Position();
  if (!stream.ReadExact(magic, 4)) return false;
  const bool aiff = IsFourCC(magic, "FORM");
  if (!ReadSize32(stream, aiff, size) || !stream.ReadExact(form, 4)) return false;
  layout.ContainerSize = size;
  layout.SizeFieldPosition = layout.ContainerStart + 4;
  if (IsFourCC(magic, "RIFF") && IsFourCC(form, "WAVE")) {
    layout.Container = TID3Container::RiffWave;
  } else if (IsFourCC(magic, "RF64")) {
    layout.Container = IsFourCC(form, "WAVE") ? TID3Container::RF64Wave : TID3Container::RF64Other;
    // With the marker the real size is in "ds64"; its place is learnt from the walk.
    if (size == kRF64SizeMarker) layout.SizeFieldPosition = -1;
  } else if (aiff && (IsFourCC(form, "AIFF") || IsFourCC(form, "AIFC"))) {
    layout.Container = TID3Container::Aiff;
  }
  return layout.Container != TID3Container::None;
}

// The 64-bit sizes of an RF64 "ds64" chunk whose data starts at the stream's position.
void ReadDs64(TStream& stream, TID3ChunkLayout& layout, uint64_t& dataSize) {
  uint64_t riffSize = 0;
  const int64_t position = stream.Position();
  if (!stream.ReadU64LE(riffSize) || !stream.ReadU64LE(dataSize)) return;
  if (layout.SizeFieldPosition < 0) {
    layout.SizeFieldPosition = position;
    layout.SizeIs64Bit = true;
    layout.ContainerSize = riffSize;
  }
}

void WalkChunks(TStream& stream, TID3ChunkLayout& layout) {
  const bool rf64 = layout.Container == TID3Container::RF64Wave;
  const int64_t streamEnd = stream.Size();
  uint64_t ds64DataSize = 0;
  bool listEnded = false;
  int64_t position = layout.ContainerStart + 12;
  while (position + 8 <= streamEnd) {
    const uint64_t containerEnd = static_cast<uint64_t>(layout.ContainerStart) + 8 + layout.ContainerSize;
    if (!listEnded && static_cast<uint64_t>(position) + 8 > containerEnd) {
      layout.ChunkListEnd = position;
      listEnded = true;
    }
    char id[4];
    uint32_t size = 0;
    if (!stream.Seek(position) || !stream.ReadExact(id, 4) || !ReadSize32(stream, BigEndianSizes(layout), size)) break;
    if (IsTagChunkID(id)) {
      layout.TagChunkFound = true;
      layout.TagChunkStart = position;
      layout.TagChunkSize = size;
      std::memcpy(layout.TagChunkID.data(), id, 4);
      layout.TagChunkEnd = ChunkEnd(stream, position, size);
      return;
    }
    if (rf64 && IsFourCC(id, "ds64")) ReadDs64(stream, layout, ds64DataSize);
    const uint64_t dataSize = rf64 && IsFourCC(id, "data") && size == kRF64SizeMarker ? ds64DataSize : size;
    const int64_t next = ChunkEnd(stream, position, dataSize);
    if (!listEnded && next > streamEnd) layout.ChunkListTruncated = true;
    if (!listEnded) layout.LastChunkOdd = (dataSize & 1) != 0;
    position = next;
  }
  if (!listEnded) layout.ChunkListEnd = std::min(position, streamEnd);
}

bool FitsSizeField(const TID3ChunkLayout& layout, int64_t size) {
  return size >= 0 && (layout.SizeIs64Bit || size <= static_cast<int64_t>(UINT32_MAX));
}

std::string ContainerSizeField(const TID3ChunkLayout& layout, uint64_t size) {
  std::string field;
  if (layout.SizeIs64Bit)
    bytes::AppendU64LE(field, size);
  else
    AppendSize32(field, BigEndianSizes(layout), static_cast<uint32_t>(size));
  return field;
}

// The bytes of the source that the new tag chunk takes the place of: the old chunk, or
// nothing at the end of the chunk list.
struct TChunkSplice {
  int64_t Cut = 0;      // the new chunk starts here
  int64_t Resume = 0;   // the source goes on from here behind it
  int64_t OldFootprint = 0;
  bool PadBefore = false;
  std::array<char, 4> ID{};
};

TChunkSplice PlanSplice(const TID3ChunkLayout& layout, int64_t fileSize) {
  TChunkSplice splice;
  if (layout.TagChunkFound) {
    splice.Cut = layout.TagChunkStart;
    splice.Resume = std::min(layout.TagChunkEnd, fileSize);
    splice.OldFootprint = layout.TagChunkEnd - layout.TagChunkStart;
    splice.ID = layout.TagChunkID;
  } else {
    splice.Cut = splice.Resume = layout.ChunkListEnd;
    // The pad byte an odd last chunk lacks; a list that is odd for another reason (an
    // earlier chunk without its pad) is walked to its end as it is, so the chunk goes there.
    splice.PadBefore = splice.Cut % 2 != 0 && layout.LastChunkOdd;
    std::memcpy(splice.ID.data(), layout.Container == TID3Container::Aiff ? "ID3 " : "id3 ", 4);
  }
  return splice;
}

int64_t NewContainerSize(const TID3ChunkLayout& layout, const TChunkSplice& splice, uint32_t tagSize) {
  const int64_t containerEnd = layout.ContainerStart + 8 + static_cast<int64_t>(layout.ContainerSize);
  if (splice.Cut >= containerEnd && layout.TagChunkFound) return static_cast<int64_t>(layout.ContainerSize);
  const int64_t newFootprint = (splice.PadBefore ? 1 : 0) + 8 + int64_t{tagSize} + (tagSize & 1);
  return static_cast<int64_t>(layout.ContainerSize) + newFootprint - splice.OldFootprint;
}

std::string ChunkBytes(const TID3ChunkLayout& layout, const TChunkSplice& splice, std::string_view data) {
  std::string chunk;
  if (splice.PadBefore) chunk += '\0';
  chunk.append(splice.ID.data(), 4);
  AppendSize32(chunk, BigEndianSizes(layout), static_cast<uint32_t>(data.size()));
  chunk += data;
  if (data.size() % 2 != 0) chunk += '\0';
  return chunk;
}

}  // namespace

bool ReadID3ChunkLayout(TStream& stream, TID3ChunkLayout& layout) {
  layout = {};
  if (!ReadContainerHeader(stream, layout)) {
    layout = {};
    return false;
  }
  if (layout.Container != TID3Container::RF64Other) WalkChunks(stream, layout);
  return true;
}

std::vector<TFileRegion> TID3ChunkEdit::Regions() const {
  return {{SizeFieldPosition, SizeFieldPosition + static_cast<int64_t>(SizeField.size()), SizeField},
          {Cut, Resume, Chunk}};
}

int PlanID3Chunk(const TID3ChunkLayout& layout, int64_t fileSize, std::string_view data, TID3ChunkEdit& edit) {
  switch (layout.Container) {
    case TID3Container::None: return id3OtherError;
    case TID3Container::RF64Other: return id3RF64NotWave;
    default: break;
  }
  if (layout.SizeFieldPosition < 0) return id3OtherError;  // RF64 without its "ds64" chunk
  // A new chunk behind a chunk that runs past the end of the file would be taken for
  // that chunk's missing bytes.
  if (!layout.TagChunkFound && layout.ChunkListTruncated) return id3FileError;
  if (data.size() > UINT32_MAX) return id3ContainerTooLarge;

  const TChunkSplice splice = PlanSplice(layout, fileSize);
  const int64_t containerSize = NewContainerSize(layout, splice, static_cast<uint32_t>(data.size()));
  if (!FitsSizeField(layout, containerSize)) return id3ContainerTooLarge;
  edit.SizeFieldPosition = layout.SizeFieldPosition;
  edit.SizeField = ContainerSizeField(layout, static_cast<uint64_t>(containerSize));
  edit.Cut = splice.Cut;
  edit.Resume = splice.Resume;
  edit.Chunk = ChunkBytes(layout, splice, data);
  return id3OK;
}

}  // namespace bd
