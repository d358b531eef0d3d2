#pragma once
// The information panel beside a song list: totals and shared properties of the
// selected songs, as lines of a name and a value (a front end shows names in bold).

#include "model/SongListView.h"
#include "model/MetaData.h"

#include <string>
#include <string_view>
#include <vector>

namespace bd {

struct TSongsInfoLine {
  std::string Name;
  std::string Value;
};

// The decimal separator of the user's locale, as the C library was told it.
std::string UserDecimalSeparator();

// The lines for the selected song rows of `view`; none when no song is selected.
std::vector<TSongsInfoLine> ShowSongsInfo(const TListView& view, const TSongs& songs,
                                          std::string_view decimalSeparator = UserDecimalSeparator());

}  // namespace bd
