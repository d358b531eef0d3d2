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
// CueSongs.cpp: the tracks of a CUE sheet as songs; false when the sheet cannot be
// read. The sheet stays loaded for WriteCueSong.
bool ReadCueSongs(const std::string& cueFile, TSongs& songs);
// Stores the song's fields in track `trackIndex` (from 0) of the sheet ReadCueSongs
// read last and saves the sheet, or says why it was not saved.
TWriteResult WriteCueSong(int trackIndex, const TSong& song);
// Why the last write of a song on this thread failed, as the system tells it.
const std::string& LastWriteError();

}  // namespace bd
