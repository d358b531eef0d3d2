#include "formats/ID3Chunks.h"

#include "base/Bytes.h"
#include "formats/ID3v1.h"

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
void ReadDs64(TStream& stream, TID3ChunkLayout& layout) {
  uint64_t riffSize = 0;
  const int64_t position = stream.Position();
  if (!stream.ReadU64LE(riffSize) || !stream.ReadU64LE(layout.RF64DataSize)) return;
  if (layout.SizeFieldPosition < 0) {
    layout.SizeFieldPosition = position;
    layout.SizeIs64Bit = true;
    layout.ContainerSize = riffSize;
  }
}

// The walk learns an RF64 file's sizes from its "ds64" chunk on the way.
void WalkChunks(TStream& stream, TID3ChunkLayout& layout, const std::function<bool(const TContainerChunk&)>& visit) {
  const bool rf64 = layout.Container == TID3Container::RF64Wave;
  for (int64_t position = layout.ContainerStart + 12; position + 8 <= stream.Size();) {
    TContainerChunk chunk;
    uint32_t size = 0;
    if (!stream.Seek(position) || !stream.ReadExact(chunk.ID.data(), 4) ||
        !ReadSize32(stream, BigEndianSizes(layout), size))
      break;
    if (rf64 && chunk.Is("ds64")) ReadDs64(stream, layout);
    chunk.Size = rf64 && chunk.Is("data") && size == kRF64SizeMarker ? layout.RF64DataSize : size;
    chunk.Start = position;
    chunk.End = ChunkEnd(stream, position, chunk.Size);
    if (!visit(chunk)) return;
    position = chunk.End;
  }
}

// A list that claims more than the file holds does not count: rewriting it would take in
// the chunks its size hides.
bool IsWholeInfoList(TStream& stream, const TContainerChunk& chunk) {
  char type[4];
  return chunk.Is("LIST") && chunk.Size >= 4 && chunk.End <= stream.Size() && stream.Seek(chunk.DataStart()) &&
         stream.ReadExact(type, 4) && IsFourCC(type, "INFO");
}

// An ID3v1 tag and Lyrics3 block at the end of the file are no chunk's: an MP3 save
// writes them before it plans its ID3v2 chunk, and a chunk cut short must not take them
// in as its missing bytes.
int64_t ChunkListLimit(TStream& stream) {
  TID3v1 trailer;
  trailer.ReadFromStream(stream);
  return stream.Size() - trailer.TagSize();
}

// Where the chunk list ends (a container size that ends it early leaves the rest to
// trailing bytes), and the first tag chunk and INFO list.
void FindChunks(TStream& stream, TID3ChunkLayout& layout) {
  const int64_t streamEnd = ChunkListLimit(stream);
  const bool wave = !BigEndianSizes(layout);
  bool listEnded = false;
  int64_t lastEnd = layout.ContainerStart + 12;
  WalkChunks(stream, layout, [&](const TContainerChunk& chunk) {
    if (chunk.Start >= streamEnd) return false;
    // An RF64 file's size becomes known at its "ds64" chunk.
    const uint64_t containerEnd = static_cast<uint64_t>(layout.ContainerStart) + 8 + layout.ContainerSize;
    if (!listEnded && static_cast<uint64_t>(chunk.Start) + 8 > containerEnd) {
      layout.ChunkListEnd = chunk.Start;
      listEnded = true;
    }
    if (IsTagChunkID(chunk.ID.data())) {
      if (!layout.TagChunkFound) {
        layout.TagChunkFound = true;
        layout.TagChunkStart = chunk.Start;
        layout.TagChunkSize = static_cast<uint32_t>(chunk.Size);
        layout.TagChunkID = chunk.ID;
        layout.TagChunkEnd = chunk.End;
      }
    } else if (wave && !listEnded && !layout.InfoListFound && IsWholeInfoList(stream, chunk)) {
      layout.InfoListFound = true;
      layout.InfoListStart = chunk.Start;
      layout.InfoListSize = static_cast<uint32_t>(chunk.Size);
      layout.InfoListEnd = chunk.End;
    }
    if (!listEnded) {
      // A streamed WAVE file leaves its data size 0: its audio runs to the end of the file.
      const bool dataToTheEnd = wave && chunk.Is("data") && chunk.Size == 0;
      if (chunk.End > streamEnd || dataToTheEnd) layout.ChunkListTruncated = true;
      layout.LastChunkOdd = (chunk.Size & 1) != 0;
      const bool padded = static_cast<uint64_t>(chunk.End - chunk.DataStart()) > chunk.Size;
      layout.LastChunkPad = padded ? chunk.End - 1 : -1;
    }
    lastEnd = chunk.End;
    return true;
  });
  if (!listEnded) layout.ChunkListEnd = std::min(lastEnd, streamEnd);
}

int64_t ContainerEnd(const TID3ChunkLayout& layout) {
  return layout.ContainerStart + 8 + static_cast<int64_t>(layout.ContainerSize);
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

// The bytes of the source that a new chunk takes the place of: the old chunk, or nothing
// at the end of the chunk list.
struct TChunkSplice {
  int64_t Cut = 0;      // the new chunk starts here
  int64_t Resume = 0;   // the source goes on from here behind it
  int64_t OldFootprint = 0;
  bool InContainer = true;  // counts in the container's size
  bool PadBefore = false;
  std::array<char, 4> ID{};
};

TChunkSplice OldChunkSplice(const TID3ChunkLayout& layout, int64_t fileSize, int64_t start, int64_t end) {
  TChunkSplice splice;
  splice.Cut = start;
  splice.Resume = std::min(end, fileSize);
  splice.OldFootprint = end - start;
  splice.InContainer = start < ContainerEnd(layout);
  return splice;
}

// `lastChunkRewritten`: the chunk that the new one follows is written anew, with its own
// pad byte.
TChunkSplice TagChunkSplice(const TID3ChunkLayout& layout, int64_t fileSize, bool lastChunkRewritten) {
  if (layout.TagChunkFound) {
    TChunkSplice splice = OldChunkSplice(layout, fileSize, layout.TagChunkStart, layout.TagChunkEnd);
    splice.ID = layout.TagChunkID;
    return splice;
  }
  TChunkSplice splice;
  std::memcpy(splice.ID.data(), layout.Container == TID3Container::Aiff ? "ID3 " : "id3 ", 4);
  splice.Cut = splice.Resume = layout.ChunkListEnd;
  if (lastChunkRewritten) return splice;
  if (layout.LastChunkPad >= 0) {
    // A pad byte that is not zero, with the new chunk's ID behind it, reads like a chunk
    // header whose writer left the pad out: it is written again as zero. It counts in the
    // container's size as far as it did.
    splice.Cut = layout.LastChunkPad;
    splice.OldFootprint = std::min(splice.Resume, ContainerEnd(layout)) - splice.Cut;
    splice.PadBefore = true;
  } else {
    // The pad byte an odd last chunk lacks; a list that is odd for another reason (an
    // earlier chunk without its pad) is walked to its end as it is, so the chunk goes there.
    splice.PadBefore = splice.Cut % 2 != 0 && layout.LastChunkOdd;
  }
  return splice;
}

TChunkSplice InfoListSplice(const TID3ChunkLayout& layout, int64_t fileSize) {
  TChunkSplice splice = OldChunkSplice(layout, fileSize, layout.InfoListStart, layout.InfoListEnd);
  std::memcpy(splice.ID.data(), "LIST", 4);
  return splice;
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

// Adds the chunk of `data` in place of the splice; `containerSize` follows it.
void AddChange(const TID3ChunkLayout& layout, const TChunkSplice& splice, std::string_view data, TID3ChunkEdit& edit,
               int64_t& containerSize) {
  TID3ChunkEdit::TChange change{splice.Cut, splice.Resume, ChunkBytes(layout, splice, data)};
  if (splice.InContainer) containerSize += static_cast<int64_t>(change.Chunk.size()) - splice.OldFootprint;
  edit.Changes.push_back(std::move(change));
}

int PlanChunks(const TID3ChunkLayout& layout, int64_t fileSize, std::optional<std::string_view> tagData,
               std::optional<std::string_view> infoData, TID3ChunkEdit& edit) {
  switch (layout.Container) {
    case TID3Container::None: return id3OtherError;
    case TID3Container::RF64Other: return id3RF64NotWave;
    default: break;
  }
  if (layout.SizeFieldPosition < 0) return id3OtherError;  // RF64 without its "ds64" chunk
  if (infoData && !layout.InfoListFound) return id3OtherError;
  // A new chunk behind a chunk that runs past the end of the file would be taken for
  // that chunk's missing bytes.
  if (tagData && !layout.TagChunkFound && layout.ChunkListTruncated) return id3FileError;
  // Nor is a new chunk read where a chunk that crosses the container's end puts it,
  // unless all it has outside is its pad byte, which the new size takes in.
  const int64_t containerEnd = ContainerEnd(layout);
  const bool onlyPadOutside = layout.LastChunkPad == containerEnd && layout.ChunkListEnd == containerEnd + 1;
  if (tagData && !layout.TagChunkFound && layout.ChunkListEnd > containerEnd && !onlyPadOutside)
    return id3FileError;
  if ((tagData && tagData->size() > UINT32_MAX) || (infoData && infoData->size() > UINT32_MAX))
    return id3ContainerTooLarge;

  edit = {};
  auto containerSize = static_cast<int64_t>(layout.ContainerSize);
  const bool infoListLast = infoData && layout.InfoListEnd == layout.ChunkListEnd;
  if (tagData) AddChange(layout, TagChunkSplice(layout, fileSize, infoListLast), *tagData, edit, containerSize);
  if (infoData) AddChange(layout, InfoListSplice(layout, fileSize), *infoData, edit, containerSize);
  if (!FitsSizeField(layout, containerSize)) return id3ContainerTooLarge;
  std::sort(edit.Changes.begin(), edit.Changes.end(),
            [](const TID3ChunkEdit::TChange& a, const TID3ChunkEdit::TChange& b) { return a.Cut < b.Cut; });
  edit.SizeFieldPosition = layout.SizeFieldPosition;
  edit.SizeField = ContainerSizeField(layout, static_cast<uint64_t>(containerSize));
  return id3OK;
}

}  // namespace

bool ReadID3ChunkLayout(TStream& stream, TID3ChunkLayout& layout) {
  layout = {};
  if (!ReadContainerHeader(stream, layout)) {
    layout = {};
    return false;
  }
  if (layout.Container != TID3Container::RF64Other) FindChunks(stream, layout);
  return true;
}

void ForEachChunk(TStream& stream, const TID3ChunkLayout& layout,
                  const std::function<bool(const TContainerChunk&)>& visit) {
  if (layout.Container == TID3Container::None || layout.Container == TID3Container::RF64Other) return;
  TID3ChunkLayout walked = layout;
  WalkChunks(stream, walked, visit);
}

std::vector<TFileRegion> TID3ChunkEdit::Regions() const {
  std::vector<TFileRegion> regions{{SizeFieldPosition, SizeFieldPosition + static_cast<int64_t>(SizeField.size()), SizeField}};
  for (const TChange& change : Changes) regions.push_back({change.Cut, change.Resume, change.Chunk});
  return regions;
}

int PlanID3Chunk(const TID3ChunkLayout& layout, int64_t fileSize, std::string_view data, TID3ChunkEdit& edit) {
  return PlanChunks(layout, fileSize, data, std::nullopt, edit);
}

int PlanID3ChunkAndInfoList(const TID3ChunkLayout& layout, int64_t fileSize, std::optional<std::string_view> tagData,
                            std::string_view infoData, TID3ChunkEdit& edit) {
  return PlanChunks(layout, fileSize, tagData, infoData, edit);
}

}  // namespace bd
