#pragma once
// ID3v2 tags inside RIFF WAVE, RF64 WAVE and AIFF/AIFC files, which keep the tag in a
// chunk of their own: finding that chunk, and planning the changes that give it room for
// a larger tag.

#include "base/SafeFile.h"
#include "base/Stream.h"

#include <array>
#include <cstdint>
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

// The changes that give a container a tag chunk of new data: the chunk in place of the old
// one (a new one at the end of the chunk list when there is none), and the container's
// size field to match.
struct TID3ChunkEdit {
  int64_t SizeFieldPosition = 0;
  std::string SizeField;
  int64_t Cut = 0;     // the old chunk, or the spot for a new one: [Cut, Resume)
  int64_t Resume = 0;
  std::string Chunk;   // header, data and pad bytes

  // For ReplaceFileRegions; they point into this edit.
  std::vector<TFileRegion> Regions() const;
};

// Plans the chunk of a file of `fileSize` bytes to hold `data` (an odd size gets a pad
// byte). Results: id3OK, id3ContainerTooLarge, id3RF64NotWave, id3FileError (a chunk
// list cut short), id3OtherError.
int PlanID3Chunk(const TID3ChunkLayout& layout, int64_t fileSize, std::string_view data, TID3ChunkEdit& edit);

}  // namespace bd
