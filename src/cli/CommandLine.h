#pragma once
// A command's arguments: the options, each with its value when it takes one, and the
// paths, made absolute. "--" ends the options, so that a path may begin with "-".

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bd::cli {

enum class TOptionKind { Unknown, Flag, WithValue };

struct TOptionRules {
  std::function<TOptionKind(std::string_view name)> KindOf;
  // Takes the option; `value` is empty for a flag. The usage error, or "".
  std::function<std::string(const std::string& name, const std::string& value)> Apply;
};

// Goes through the arguments in order and stops at the first usage error, which it
// gives back ("" when there was none). An argument of one character is a path, "-"
// included.
std::string ScanArguments(const std::vector<std::string>& args, const TOptionRules& rules,
                          std::vector<std::string>& paths);

// The value written as a whole number from `low` to `high`, nothing else around it.
std::optional<int> IntegerIn(const std::string& value, int low, int high);

}  // namespace bd::cli
