/*
 * Splits a command's arguments into options and paths. Each option goes to the caller's rules, and
 * everything else is collected as an absolute, lexically normalised path. Scanning stops at the
 * first non-empty error string, which comes from AddPath, from an unknown option or one missing
 * its value, or from the rules' Apply.
 */
#include "cli/CommandLine.h"

#include <charconv>
#include <filesystem>
#include <system_error>

namespace bd::cli {
namespace {

bool IsOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

// An empty path has no absolute form.
std::string AddPath(const std::string& arg, std::vector<std::string>& paths) {
  std::error_code failure;
  const std::filesystem::path path = std::filesystem::absolute(arg, failure);
  // This text becomes the scan's error; an empty return means the path was added.
  if (failure) return arg.empty() ? "пустой путь" : arg + ": " + failure.message();
  paths.push_back(path.lexically_normal().string());
  return "";
}

}  // namespace

std::string ScanArguments(const std::vector<std::string>& args, const TOptionRules& rules,
                          std::vector<std::string>& paths) {
  bool optionsEnded = false;
  std::string error;
  // A non-empty error ends the loop, so later arguments are neither checked nor added.
  for (size_t next = 0; next < args.size() && error.empty();) {
    const std::string& arg = args[next++];
    if (optionsEnded || !IsOption(arg)) {
      error = AddPath(arg, paths);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (const TOptionKind kind = rules.KindOf(arg); kind == TOptionKind::Unknown) {
      error = "неизвестный параметр " + arg;
    } else if (kind == TOptionKind::Flag) {
      error = rules.Apply(arg, "");
    } else if (next >= args.size()) {
      error = "после " + arg + " нужно значение";
    } else {
      // The value is taken even when it begins with "-", so "--mask -x" gives "-x" as the mask.
      error = rules.Apply(arg, args[next++]);
    }
  }
  return error;
}

std::optional<int> IntegerIn(const std::string& value, int low, int high) {
  int number = 0;
  const char* end = value.data() + value.size();
  const auto [stop, failure] = std::from_chars(value.data(), end, number);
  // from_chars accepts a leading minus but no plus sign or blanks. Trailing text such as "4x"
  // leaves stop short of end and is refused, as are values out of range, such as "65" for 1..64.
  if (failure != std::errc() || stop != end || number < low || number > high) return std::nullopt;
  return number;
}

}  // namespace bd::cli
