#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tessellon::bridge {

// One text argument of a token command, or the refusal text that says why there is none.
// The refusal never repeats the argument's value.
struct TextArgument {
  std::string text;
  std::string refusal;  // empty when `text` holds the argument
};

// Both arguments are UTF-8 text without NUL characters.

// The `key` argument, which must not be empty.
TextArgument read_key_argument(const nlohmann::json& args);

// The `value` argument; the empty text is a value like any other.
TextArgument read_value_argument(const nlohmann::json& args);

}  // namespace tessellon::bridge
