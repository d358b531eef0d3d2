#pragma once
// Song lists on standard output: a previewed list as the program's list shows it (the
// column titles, then one line per selected row, the cells separated by tabs), and songs
// as lines of JSON.

#include "model/ListView.h"
#include "model/Song.h"

#include <string>

namespace bd::cli {

void PrintSelectedRows(const TListView& view);

// The song as one JSON object, without a line break: the same bytes the json library
// writes for it, faulty UTF-8 (file names on Linux are bytes) replaced by U+FFFD.
void AppendSongJson(const TSong& song, std::string& line);

}  // namespace bd::cli
