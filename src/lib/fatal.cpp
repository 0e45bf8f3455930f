/*
 * Prints one prefixed line to standard error, flushes it, and ends the process with the fixed
 * start-up failure status.
 */
#include "lib/fatal.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace pemtrix {

void fatal(std::string_view message) {
  const std::string line = "pemtrix: " + std::string(message) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  std::exit(kStartupFailureStatus);
}

}  // namespace pemtrix
