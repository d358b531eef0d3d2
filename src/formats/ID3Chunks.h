#pragma once
// ID3v2 tags inside RIFF WAVE, RF64 WAVE and AIFF/AIFC files, which keep the tag in a
// chunk of their own: finding that chunk, and building a copy of the file whose chunk
// has room for a larger tag. The copy goes through a replacement file, so an interrupted
// save never loses audio.

#include "base/SafeFile.h"
#include "base/Stream.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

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
  id3FileBusy = 10,            // a rewrite is needed but another process writes the file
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
  bool ChunkListTruncated = false; // a chunk runs past the end of the file
  bool LastChunkOdd = false;       // the last chunk of the list has an odd size
  bool TagChunkFound = false;
  int64_t TagChunkStart = 0;       // the tag chunk's header
  uint32_t TagChunkSize = 0;       // its data bytes, as its header says
  int64_t TagChunkEnd = 0;         // behind its data and pad byte
  std::array<char, 4> TagChunkID{};

  int64_t TagDataStart() const { return TagChunkStart + 8; }
};

// Reads the container header at the stream's position and walks its chunks. False, with
// `layout.Container` None, when the stream does not hold one of the containers.
bool ReadID3ChunkLayout(TStream& stream, TID3ChunkLayout& layout);

// Builds a copy of `source` (the file `path`) in a replacement file beside it: everything
// before the tag chunk, the tag chunk with `tagSize` zero bytes (a new chunk at the end of
// the chunk list when there is none), then everything after the old chunk, with the size
// fields of the container updated. On id3OK, `replacement` stands at the chunk's data, ready
// for the tag to be written before Commit. Other results: id3ContainerTooLarge,
// id3RF64NotWave, id3WriteError, id3OtherError.
int BuildFileWithID3Chunk(TStream& source, const std::string& path, const TID3ChunkLayout& layout, uint32_t tagSize,
                          std::unique_ptr<TReplacementFile>& replacement);

}  // namespace bd
