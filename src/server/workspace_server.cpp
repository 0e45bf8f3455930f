#include "server/workspace_server.hpp"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>

#include "core/settings.hpp"
#include "server/live_folder.hpp"

namespace pemtrix::server {

namespace {

// httplib compresses text bodies set with set_content for clients that accept
// br or gzip. A sized content provider is sent as it is, so the bytes on the
// wire are exactly the asset (the icon library's integrity check needs that).
void send(AssetResponse response, httplib::Response& out) {
  out.status = response.status;
  if (response.content_security_policy) {
    out.set_header("Content-Security-Policy", *response.content_security_policy);
  }
  if (response.body.empty()) {
    out.set_content("", response.content_type);
    return;
  }
  auto body = std::make_shared<const std::string>(std::move(response.body));
  out.set_content_provider(body->size(), response.content_type,
                           [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             return sink.write(body->data() + offset, length);
                           });
}

}  // namespace

WorkspaceServer::WorkspaceServer(const AssetSet& embedded, SecuritySettings security,
                                 std::optional<std::filesystem::path> live_folder)
    : embedded_(embedded), security_(std::move(security)), live_folder_(std::move(live_folder)) {
  // httplib's default also sets SO_REUSEPORT, which lets a second server bind
  // a port that is already serving. Keep only SO_REUSEADDR (quick restarts).
  http_.set_socket_options([](socket_t socket) {
    const int on = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  });
  // Pre-routing sees every request with its raw target: no regex routes, and
  // no second percent-decoding of a path httplib has decoded already.
  http_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& out) {
    if (request.method != "GET" && request.method != "HEAD") {
      out.status = 405;
      out.set_header("Allow", "GET, HEAD");
      out.set_content("Only GET and HEAD are served here.\n", "text/plain; charset=utf-8");
      return httplib::Server::HandlerResponse::Handled;
    }
    send(respond(request.target), out);
    return httplib::Server::HandlerResponse::Handled;
  });
}

AssetResponse WorkspaceServer::respond(const std::string& target) const {
  const std::string address = std::string(settings::kHostAssetOrigin) + target;
  if (!live_folder_) return respond_to_asset_request(embedded_, security_, address);
  try {
    return respond_from_live_folder(*live_folder_, security_, address);
  } catch (const std::exception& error) {
    std::cerr << "pemtrix-workspace-server: " << error.what() << std::endl;
    return {500, "text/plain; charset=utf-8", std::nullopt,
            std::string("Cannot serve the live page folder: ") + error.what() + "\n"};
  }
}

std::uint16_t WorkspaceServer::bind(const std::string& host, std::uint16_t port) {
  errno = 0;
  if (port == 0) {
    const int bound = http_.bind_to_any_port(host);
    if (bound > 0) {
      http_.widen_backlog();
      return static_cast<std::uint16_t>(bound);
    }
  } else if (http_.bind_to_port(host, port)) {
    http_.widen_backlog();
    return port;
  }
  const int cause = errno;
  std::string message = "cannot listen on " + host + ":" + std::to_string(port);
  if (cause == EADDRINUSE) {
    message += ": the port is already in use; stop the other server or pick another with --port N";
  } else if (cause == 0) {
    message += ": the port may be in use or reserved; pick another with --port N";
  } else {
    message += std::string(": ") + std::strerror(cause);
  }
  throw ServerError(message);
}

bool WorkspaceServer::run() { return http_.listen_after_bind(); }

void WorkspaceServer::stop() { http_.stop(); }

}  // namespace pemtrix::server
