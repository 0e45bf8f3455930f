#pragma once

// The local workspace server: answers GET and HEAD on 127.0.0.1 through the
// same resolution as the host's asset origin, with the same Content-Type and
// Content-Security-Policy headers.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/asset_response.hpp"
#include "core/asset_set.hpp"
#include "core/config.hpp"
#include "server/bounded_http_server.hpp"

namespace pemtrix::server {

class ServerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class WorkspaceServer {
 public:
  // Serves the given set, or, with a live folder, that folder as it is at
  // each request (digests from the live files; nothing from outside it).
  WorkspaceServer(const AssetSet& embedded, SecuritySettings security,
                  std::optional<std::filesystem::path> live_folder);

  // Binds host:port (port 0: any free port) and returns the bound port.
  // Throws ServerError when the port is taken or cannot be bound.
  std::uint16_t bind(const std::string& host, std::uint16_t port);

  // Serves until stop(); returns false if the accept loop failed.
  bool run();
  void stop();

 private:
  AssetResponse respond(const std::string& target) const;

  const AssetSet& embedded_;
  SecuritySettings security_;
  std::optional<std::filesystem::path> live_folder_;
  BoundedHttpServer http_;
};

}  // namespace pemtrix::server
