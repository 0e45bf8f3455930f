#pragma once

#include <string>
#include <string_view>

namespace pemtrix {

// The bytes as UTF-8 text: each maximal invalid subsequence becomes one
// U+FFFD, the way browsers decode text.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace pemtrix
