#include "cli/ReplaceOptions.h"

#include <charconv>

namespace bd::cli {
namespace {

constexpr std::string_view kReplaceOption = "--replace";
constexpr std::string_view kCaseOption = "--case";

std::optional<int> CaseMode(const std::string& value) {
  int mode = 0;
  const char* end = value.data() + value.size();
  const auto [stop, failure] = std::from_chars(value.data(), end, mode);
  if (failure != std::errc() || stop != end || mode < 0 || mode > 4) return std::nullopt;
  return mode;
}

}  // namespace

bool IsReplaceOption(std::string_view name) { return name == kReplaceOption || name == kCaseOption; }

void AddReplaceOption(std::string_view name, const std::string& value, TReplaceOptions& options, std::string& error) {
  if (name == kReplaceOption) {
    options.Tables.push_back(value);
    return;
  }
  options.Case = CaseMode(value);
  if (!options.Case) error = "после --case нужно число от 0 до 4";
}

std::string ConfigureRegRep(const TReplaceOptions& options, TRegRep& regRep) {
  if (!options.Tables.empty()) LoadReplaceTables();
  regRep.UpdateReplaceText();
  for (const std::string& table : options.Tables)
    if (!regRep.CheckByName(table)) return "нет таблицы замены " + table;
  if (options.Case) regRep.SetRegIndex(*options.Case);
  return "";
}

}  // namespace bd::cli
