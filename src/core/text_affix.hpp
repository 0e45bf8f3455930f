#pragma once

// Prefix and suffix checks on text (std::string_view has them only from
// C++20 on).

#include <string_view>

namespace pemtrix {

inline bool has_prefix(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

inline bool has_suffix(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace pemtrix
