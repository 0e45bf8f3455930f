// Any command line of the workspace server either parses or is refused with
// OptionsError, and a parsed port is the number that was written.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "server/server_options.hpp"

using namespace pemtrix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader input(data, size);
  std::vector<std::string> args;
  while (!input.empty() && args.size() < 64) args.emplace_back(input.piece());

  server::ServerOptions options;
  try {
    options = server::parse_server_options(args);
  } catch (const server::OptionsError& error) {
    fuzz::require(std::string(error.what()).size() > 0, "a refusal says why");
    return 0;
  }
  // The last --port wins; its value must read back as the port.
  for (std::size_t i = args.size(); i-- > 0;) {
    if (args[i] == "--port" && (i == 0 || args[i - 1] != "--dev") && i + 1 < args.size()) {
      fuzz::require(std::to_string(options.port) == std::to_string(std::stoul(args[i + 1])),
                    "the port is the number written");
      break;
    }
  }
  if (options.dev_folder) fuzz::require(!options.dev_folder->empty(), "--dev names a folder");
  return 0;
}
