/*
 * A minimal HTTP/1.1 client for tests, working on a blocking TCP socket to the loopback address.
 * `RawConnection` owns the descriptor and closes it on destruction. `send` writes everything, and
 * `receive_all` and `closed_by_server` poll against one overall deadline. `parse_responses` cuts
 * the captured bytes into responses by Content-Length, and `raw_get` combines these steps for a
 * single GET that expects exactly one answer.
 */
#include "raw_http.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace pemtrix::test {

// `INADDR_LOOPBACK` and the port are converted to network byte order before connecting.
RawConnection::RawConnection(std::uint16_t port) {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  if (fd_ < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // The descriptor is closed here because the destructor does not run for an object whose
    // constructor throws.
    close(fd_);
    throw std::runtime_error("cannot connect to 127.0.0.1:" + std::to_string(port));
  }
}

RawConnection::~RawConnection() { close(fd_); }

// Loops because `::send` may accept fewer bytes than offered. `MSG_NOSIGNAL` turns writing to a
// closed peer into an error return instead of a SIGPIPE that would end the test process. Returns
// false on an error or a zero-byte write.
bool RawConnection::send(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

std::string RawConnection::receive_all(std::chrono::milliseconds timeout) {
  std::string received;
  // The remaining time is recomputed on each pass, so many small reads together still wait no
  // longer than the timeout.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{fd_, POLLIN, 0};
    // Stops on timeout, a poll error, end of stream or a recv error. Whatever arrived so far is
    // returned, which may be a partial response.
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[16384];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    received.append(buffer, static_cast<std::size_t>(n));
  }
  return received;
}

// Any data that arrives is read and discarded while waiting. Only a zero-byte recv, the peer's
// orderly shutdown, gives true; a reset or a timeout gives false.
bool RawConnection::closed_by_server(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{fd_, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n == 0) return true;   // orderly close
    if (n < 0) return false;   // reset
  }
}

std::vector<RawResponse> parse_responses(const std::string& bytes) {
  std::vector<RawResponse> responses;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t head_end = bytes.find("\r\n\r\n", at);
    if (head_end == std::string::npos) break;
    RawResponse response;
    std::size_t line_end = bytes.find("\r\n", at);
    const std::string status_line = bytes.substr(at, line_end - at);
    // The status line must be at least 12 characters long, so the code at offsets 9 to 11 exists.
    // For example, `HTTP/1.1 404 Not Found` gives `substr(9, 3)` = `404`.
    if (status_line.rfind("HTTP/1.", 0) != 0 || status_line.size() < 12) break;
    response.status = std::stoi(status_line.substr(9, 3));
    // Each pass reads the line after `line_end`. The last header line ends at `head_end`, which
    // stops the loop. Lines without a colon are skipped, and spaces after the colon are stripped.
    while (line_end < head_end) {
      const std::size_t next = bytes.find("\r\n", line_end + 2);
      const std::string line = bytes.substr(line_end + 2, next - line_end - 2);
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos) {
        std::size_t value = colon + 1;
        while (value < line.size() && line[value] == ' ') ++value;
        response.headers[line.substr(0, colon)] = line.substr(value);
      }
      line_end = next;
    }
    // Header names are stored as sent, so only a header spelt exactly `Content-Length` gives a
    // body length. Without it the body is empty.
    const auto length = response.headers.find("Content-Length");
    const std::size_t size = length == response.headers.end() ? 0 : std::stoul(length->second);
    // An incomplete body ends parsing, and the responses already complete are kept.
    if (head_end + 4 + size > bytes.size()) break;
    response.body = bytes.substr(head_end + 4, size);
    responses.push_back(std::move(response));
    at = head_end + 4 + size;
  }
  return responses;
}

// `Connection: close` makes the server end the stream after answering, so `receive_all` usually
// returns well before its 5-second limit. A failed connect throws from the constructor. A failed
// send, or any count of parsed responses other than one, gives `nullopt`.
std::optional<RawResponse> raw_get(std::uint16_t port, const std::string& target) {
  RawConnection connection(port);
  if (!connection.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")) {
    return std::nullopt;
  }
  const auto responses = parse_responses(connection.receive_all(std::chrono::seconds(5)));
  if (responses.size() != 1) return std::nullopt;
  return responses.front();
}

}  // namespace pemtrix::test
