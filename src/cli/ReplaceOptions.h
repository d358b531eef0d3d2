#pragma once
// --replace TABLE (repeatable) and --case 0..4: the replacement tables and the letter
// case that the commands changing tags apply to the texts they produce.

#include "operations/ReplaceText.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bd::cli {

struct TReplaceOptions {
  std::vector<std::string> Tables;
  std::optional<int> Case;
};

// Whether the option is --replace or --case; both take a value.
bool IsReplaceOption(std::string_view name);
// Takes the value of --replace or --case. The usage error, or "".
std::string AddReplaceOption(std::string_view name, const std::string& value, TReplaceOptions& options);
// Checks the named tables in `regRep` (loading the tables first when some are named)
// and sets its case choice. The usage error that names an unknown table, or "".
std::string ConfigureRegRep(const TReplaceOptions& options, TRegRep& regRep);

}  // namespace bd::cli
