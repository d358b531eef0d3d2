#pragma once
// A previewed song list on standard output, as the program's list shows it: the
// column titles, then one line per selected row, the cells separated by tabs.

#include "model/ListView.h"

namespace bd::cli {

void PrintSelectedRows(const TListView& view);

}  // namespace bd::cli
