#pragma once

#include <string_view>

namespace pemtrix {

// Whole-text glob match: '*' matches any run of characters (also none), '?'
// matches exactly one; every other character matches itself.
bool glob_matches(std::string_view pattern, std::string_view text);

}  // namespace pemtrix
