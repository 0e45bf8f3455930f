#pragma once

// httplib's server with every client bounded. httplib 0.11 serves each
// connection from a fixed pool of 8 threads and waits on a quiet client as
// long as it keeps sending a byte now and then, so a few idle or slow sockets
// stall everyone; and it forgets request bytes a client sent ahead. Here each
// connection gets a thread of its own up to a limit, may idle or take its
// time over a request only briefly, keeps what it has buffered between
// requests, and is closed without a reset.

#include <httplib.h>

#include <chrono>

namespace pemtrix::server {

struct ConnectionLimits {
  std::size_t max_connections = 512;           // more at once are answered 503
  std::chrono::milliseconds idle{5000};        // quiet time allowed between requests
  std::chrono::milliseconds request{5000};     // from a request's first byte to its last
  std::chrono::milliseconds write{5000};       // for the client to take more response bytes
  std::size_t max_requests = 100;              // per connection
};

class BoundedHttpServer : public httplib::Server {
 public:
  explicit BoundedHttpServer(ConnectionLimits limits = {});

  // httplib listens with a backlog of 5; a burst of connections beyond that
  // waits for SYN retries (a second or more). Call after binding.
  void widen_backlog();

 private:
  bool process_and_close_socket(socket_t sock) override;
  void refuse(socket_t sock);

  ConnectionLimits limits_;
};

}  // namespace pemtrix::server
