#pragma once

// Start-up failures end the process with a message; nothing after them could
// show the user anything better.

#include <string_view>

namespace pemtrix {

// The status every fatal start-up failure ends the process with.
inline constexpr int kStartupFailureStatus = 101;

// Writes "pemtrix: MESSAGE" as one line to standard error and exits.
[[noreturn]] void fatal(std::string_view message);

}  // namespace pemtrix
