#pragma once
// Songs whose tags a parse mask may overwrite, and what their rows show.

#include "model/Song.h"
#include "operations/TagNameGen.h"

#include <string>
#include <vector>

namespace bd::test {

using TSix = std::vector<std::string>;  // track, title, artist, album, year, genre

// A song whose row shows track 9, "Old title", "Old artist", "Old album", 1999, "Pop".
inline TSong OldTags() {
  const TSix values = {"9", "Old title", "Old artist", "Old album", "1999", "Pop"};
  TSong song;
  for (size_t i = 0; i < values.size(); ++i) song.*kRowFields[i].Field = values[i];
  return song;
}

}  // namespace bd::test
