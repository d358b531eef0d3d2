#pragma once
// Reading songs from their files and writing them back, through the engine of each
// format; CUE sheets give one song per track.

#include "base/Result.h"
#include "model/Song.h"

#include <string>

namespace bd {

// False, leaving the song untouched, for a file that is not a song file.
bool ReadSong(const std::string& fileName, TSong& song);
// Fails for a file that is not a song file or a failed write, with the reason.
TWriteResult WriteSong(const std::string& fileName, const TSong& song);
// CueSongs.cpp: TCueSongs::Read and Write of one sheet kept for the interface thread,
// which the design's callers share. Elsewhere each sheet has its own TCueSongs.
bool ReadCueSongs(const std::string& cueFile, TSongs& songs);
TWriteResult WriteCueSong(int trackIndex, const TSong& song);
// Why the last of WriteSong, WriteCueSong, SetCover and DeleteCover on this thread
// failed, or empty after a success: for callers that take a write's result as a
// boolean. The reason comes with the result of each write too.
const std::string& LastWriteError();

}  // namespace bd
