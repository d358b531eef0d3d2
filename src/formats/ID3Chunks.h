#pragma once
// ID3v2 tags inside RIFF WAVE, RF64 WAVE and AIFF/AIFC files, which keep the tag in a
// chunk of their own: the walk over the chunks of these containers, finding the tag chunk
// (and a WAVE file's INFO list, which other programs show beside the tag), and planning
// the changes that give those chunks new data.

#include "base/SafeFile.h"
#include "base/Stream.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

// Result codes of loading and saving ID3v2 tags, shared by the tag and the chunk layer.
enum TID3v2Result : int {
  id3OK = 0,
  id3NoTag = 1,
  id3NoFrames = 2,
  id3OnlyEmptyFrames = 3,
  id3CannotOpen = 4,
  id3FileError = 5,
  id3WriteError = 6,           // also temporary-file failures
  id3ContainerTooLarge = 7,    // the 32-bit size field would overflow
  id3UnsupportedVersion = 8,
  id3RF64NotWave = 9,
  id3FileBusy = 10,            // the file must be rebuilt or resized, and another process writes it
  id3OtherError = 0xFFFF,
};

enum class TID3Container {
  None,
  RiffWave,
  RF64Wave,
  RF64Other,  // RF64 of another form type: no tag is read or written
  Aiff,       // AIFF or AIFC
};

// Where a container keeps its chunks and its tag chunk; positions are absolute.
struct TID3ChunkLayout {
  TID3Container Container = TID3Container::None;
  int64_t ContainerStart = 0;
  uint64_t ContainerSize = 0;      // bytes after the container's size field
  int64_t SizeFieldPosition = -1;  // where that size is kept; -1 for RF64 without "ds64"
  bool SizeIs64Bit = false;        // RF64 keeps it in "ds64"
  int64_t ChunkListEnd = 0;        // a new chunk goes here
  bool ChunkListTruncated = false; // a chunk runs past the end of the file, or to it unsized
  bool LastChunkOdd = false;       // the last chunk of the list has an odd size
  int64_t LastChunkPad = -1;       // and its pad byte, -1 when its writer left it out
  bool TagChunkFound = false;      // the first tag chunk
  int64_t TagChunkStart = 0;       // the tag chunk's header
  uint32_t TagChunkSize = 0;       // its data bytes, as its header says
  int64_t TagChunkEnd = 0;         // behind its data and pad byte
  std::array<char, 4> TagChunkID{};
  bool InfoListFound = false;      // the first "LIST" chunk of type "INFO" of a WAVE file
  int64_t InfoListStart = 0;
  uint32_t InfoListSize = 0;
  int64_t InfoListEnd = 0;
  uint64_t RF64DataSize = 0;       // the size of the "data" chunk kept in "ds64"

  int64_t TagDataStart() const { return TagChunkStart + 8; }
  int64_t InfoListDataStart() const { return InfoListStart + 8; }
};

// Reads the container header at the stream's position and walks its chunks. False, with
// `layout.Container` None, when the stream does not hold one of the containers.
bool ReadID3ChunkLayout(TStream& stream, TID3ChunkLayout& layout);

// One chunk as the walk finds it; positions are absolute.
struct TContainerChunk {
  std::array<char, 4> ID{};
  uint64_t Size = 0;  // data bytes as its header says; RF64's "data" chunk from "ds64"
  int64_t Start = 0;  // the header
  int64_t End = 0;    // behind its data and pad byte; may lie past the end of the stream

  int64_t DataStart() const { return Start + 8; }
  bool Is(std::string_view id) const { return std::string_view(ID.data(), 4) == id; }
};

// Calls `visit` for the chunks of the container that `layout` was read from, in their
// order, until it returns false or no chunk header is left. It may move the stream.
void ForEachChunk(TStream& stream, const TID3ChunkLayout& layout,
                  const std::function<bool(const TContainerChunk&)>& visit);

// The changes that give a container chunks of new data: each chunk in place of the old
// one (a tag chunk that is missing goes at the end of the chunk list), and the container's
// size field to match.
struct TID3ChunkEdit {
  struct TChange {
    int64_t Cut = 0;  // the old chunk, or the spot for a new one: [Cut, Resume)
    int64_t Resume = 0;
    std::string Chunk;  // header, data and pad bytes
  };
  int64_t SizeFieldPosition = 0;
  std::string SizeField;
  std::vector<TChange> Changes;  // in file order

  // For ReplaceFileRegions; they point into this edit.
  std::vector<TFileRegion> Regions() const;
};

// Plans the tag chunk of a file of `fileSize` bytes to hold `data` (an odd size gets a
// pad byte). Results: id3OK, id3ContainerTooLarge, id3RF64NotWave, id3FileError (a chunk
// list cut short), id3OtherError.
int PlanID3Chunk(const TID3ChunkLayout& layout, int64_t fileSize, std::string_view data, TID3ChunkEdit& edit);
// Plans the tag chunk (when there is `tagData`) and the INFO list, which the layout must
// have found, with new data in one edit. Results as above.
int PlanID3ChunkAndInfoList(const TID3ChunkLayout& layout, int64_t fileSize, std::optional<std::string_view> tagData,
                            std::string_view infoData, TID3ChunkEdit& edit);

// How ReplaceFileRegions ends, in the result codes above.
inline constexpr TReplaceCodes kID3ReplaceCodes{id3OK,        id3FileBusy,  id3CannotOpen,
                                                id3WriteError, id3FileError, id3WriteError};

}  // namespace bd
