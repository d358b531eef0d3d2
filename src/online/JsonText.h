#pragma once
// Reading members of service answers that do not always keep to their own layout: a
// member that is missing, null or of another type reads as empty, never as a failure.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bd::json {

// The member `key` of an object, or null.
inline const nlohmann::json& Member(const nlohmann::json& object, std::string_view key) {
  static const nlohmann::json kNull;
  if (!object.is_object()) return kNull;
  auto found = object.find(key);
  return found == object.end() ? kNull : *found;
}

// A string as it is, a number as its decimal text, anything else empty.
inline std::string Text(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer()) return std::to_string(value.get<int64_t>());
  if (value.is_number()) return value.dump();
  return {};
}

inline std::string Text(const nlohmann::json& object, std::string_view key) { return Text(Member(object, key)); }

// An integer that fits 32 bits (also when written as a string), else 0.
inline int32_t Int32(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json& value = Member(object, key);
  int64_t number = 0;
  if (value.is_number_integer()) {
    number = value.get<int64_t>();
  } else if (value.is_string()) {
    try {
      size_t used = 0;
      const std::string text = value.get<std::string>();
      number = std::stoll(text, &used);
      if (used != text.size()) return 0;
    } catch (const std::exception&) {
      return 0;
    }
  }
  return number >= INT32_MIN && number <= INT32_MAX ? static_cast<int32_t>(number) : 0;
}

// The strings of an array; a lone string counts as an array of one.
inline std::vector<std::string> Strings(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json& value = Member(object, key);
  std::vector<std::string> result;
  if (value.is_string()) result.push_back(value.get<std::string>());
  if (value.is_array())
    for (const nlohmann::json& item : value)
      if (item.is_string()) result.push_back(item.get<std::string>());
  return result;
}

// The first element of an array member, or null.
inline const nlohmann::json& First(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json& value = Member(object, key);
  static const nlohmann::json kNull;
  return value.is_array() && !value.empty() ? value.front() : kNull;
}

}  // namespace bd::json
