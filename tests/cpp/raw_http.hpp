#pragma once

// Talking HTTP/1.1 over a plain socket, for what a client library would tidy
// away: targets sent byte for byte, pipelined requests, idle connections.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pemtrix::test {

// A connected TCP socket to 127.0.0.1:port; closed with the object.
class RawConnection {
 public:
  explicit RawConnection(std::uint16_t port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool send(const std::string& bytes);
  // Everything the server sends until it closes the connection or the
  // timeout passes, whichever is first.
  std::string receive_all(std::chrono::milliseconds timeout);
  // True when the server closed the connection (not reset it) within the timeout.
  bool closed_by_server(std::chrono::milliseconds timeout);

 private:
  int fd_ = -1;
};

struct RawResponse {
  int status = 0;
  std::map<std::string, std::string> headers;  // names as sent
  std::string body;
};

// Splits a byte stream into responses by Content-Length. Stops at the first
// incomplete one.
std::vector<RawResponse> parse_responses(const std::string& bytes);

// "GET <target> HTTP/1.1" with Host and Connection: close, answered in one response.
std::optional<RawResponse> raw_get(std::uint16_t port, const std::string& target);

}  // namespace pemtrix::test
