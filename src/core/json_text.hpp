#pragma once

// Writing text into JSON, for the replies of the command channel.

#include <string>
#include <string_view>

namespace pemtrix {

// A JSON string literal of the text, quotes included: quote, backslash and
// every control character escaped, invalid UTF-8 replaced by U+FFFD, so any
// bytes give a literal that every JSON parser reads.
std::string json_string(std::string_view text);

}  // namespace pemtrix
