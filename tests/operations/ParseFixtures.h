#pragma once
// Songs whose tags a parse mask may overwrite, and what their rows show.

#include "model/Song.h"

#include <string>
#include <vector>

namespace bd::test {

using TSix = std::vector<std::string>;  // track, title, artist, album, year, genre

inline TSong OldTags() {
  TSong song;
  song.Track = "9";
  song.Title = "Old title";
  song.Artist = "Old artist";
  song.Album = "Old album";
  song.Year = "1999";
  song.Genre = "Pop";
  return song;
}

}  // namespace bd::test
