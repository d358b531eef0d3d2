/*
 * Turns --replace and --case into TReplaceOptions and applies them to a TRegRep. Tables accumulate
 * in order; a repeated case overwrites the earlier one.
 */
#include "cli/ReplaceOptions.h"

#include "cli/CommandLine.h"

namespace bd::cli {
namespace {

constexpr std::string_view kReplaceOption = "--replace";
constexpr std::string_view kCaseOption = "--case";

}  // namespace

bool IsReplaceOption(std::string_view name) { return name == kReplaceOption || name == kCaseOption; }

std::string AddReplaceOption(std::string_view name, const std::string& value, TReplaceOptions& options) {
  if (name == kReplaceOption) {
    options.Tables.push_back(value);
    return "";
  }
  // Any name other than --replace is taken as --case. A value outside 0..4 empties Case.
  options.Case = IntegerIn(value, 0, 4);
  return options.Case ? "" : "после --case нужно число от 0 до 4";
}

std::string ConfigureRegRep(const TReplaceOptions& options, TRegRep& regRep) {
  if (!options.Tables.empty()) LoadReplaceTables();
  // Refreshed even when no table is named. The first unknown name ends the check.
  regRep.UpdateReplaceText();
  for (const std::string& table : options.Tables)
    if (!regRep.CheckByName(table)) return "нет таблицы замены " + table;
  if (options.Case) regRep.SetRegIndex(*options.Case);
  return "";
}

}  // namespace bd::cli
