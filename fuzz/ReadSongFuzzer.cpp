// A song read through the format table as the song list reads it, cover included; the
// first input byte picks the file's extension and so the format.

#include "FuzzSupport.h"
#include "FuzzTargets.h"

#include "model/MetaData.h"
#include "model/SongFormats.h"

#include <array>

namespace bd::fuzz {
namespace {

constexpr std::array<std::string_view, 10> kExtensions = {".mp3", ".flac", ".ogg", ".m4a",  ".ape",
                                                          ".wma", ".wav",  ".cue", ".opus", ".aiff"};

void ReadSongFile(const std::string& path) {
  TSong song;
  if (!ReadSong(path, song)) return;
  std::string picture;
  if (const auto readCover = SongFormatIO(FormatOfFile(path)).ReadCover) readCover(path, picture);
}

}  // namespace

void FuzzReadSong(std::string_view input) {
  if (input.empty()) return;
  SilenceUserInterface();
  const std::string_view extension = kExtensions[static_cast<uint8_t>(input[0]) % kExtensions.size()];
  const std::string path = InputFile(input.substr(1), extension);
  if (IsCueFile(path)) {
    TSongs songs;
    ReadCueSongs(path, songs);
  } else {
    ReadSongFile(path);
  }
}

}  // namespace bd::fuzz
