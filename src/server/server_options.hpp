#pragma once

// Command line of pemtrix-workspace-server.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pemtrix::server {

struct ServerOptions {
  std::uint16_t port = 0;                            // 0: any free port
  std::optional<std::filesystem::path> dev_folder;  // live page folder
  bool show_help = false;
};

class OptionsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// args excludes the program name. Throws OptionsError naming the bad argument.
ServerOptions parse_server_options(const std::vector<std::string>& args);

std::string usage_text();

}  // namespace pemtrix::server
