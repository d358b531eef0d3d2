#include "cli/RowsOutput.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace bd::cli {
namespace {

void PrintLine(std::string_view first, const std::vector<std::string_view>& rest) {
  std::string line(first);
  for (const std::string_view cell : rest) line.append("\t").append(cell);
  line += '\n';
  std::fputs(line.c_str(), stdout);
}

}  // namespace

void PrintSelectedRows(const TListView& view) {
  const auto& columns = view.Columns();
  if (!columns.empty()) PrintLine(columns.front(), {columns.begin() + 1, columns.end()});
  for (const TListItem& row : view.Items())
    if (row.Selected) PrintLine(row.Caption, {row.SubItems.begin(), row.SubItems.end()});
}

}  // namespace bd::cli
