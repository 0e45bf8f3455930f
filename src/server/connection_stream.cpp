/*
 * Wraps a client socket as an httplib stream that keeps one read buffer across requests and bounds
 * every wait with a deadline, polled in short slices. The server calls wait_for_request before
 * each request and then set_read_deadline, after which httplib reads and writes through read and
 * write; close_gracefully ends the connection. read refills the buffer only once it is drained, so
 * pipelined bytes left from one request are still there for the next.
 */
#include "server/connection_stream.hpp"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pemtrix::server {

namespace {

// Longest single poll, so stopping_ is checked at least every 100 ms even when the deadline is far
// away.
constexpr std::chrono::milliseconds kWaitSlice{100};
constexpr std::size_t kReadChunk = 16384;

// For families other than IPv4 and IPv6, ip is set to empty and port is left as it was.
void describe(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

}  // namespace

ConnectionStream::ConnectionStream(socket_t socket, std::chrono::milliseconds write_timeout,
                                   std::function<bool()> stopping)
    : socket_(socket), write_timeout_(write_timeout), stopping_(std::move(stopping)) {}

bool ConnectionStream::wait_for(short events, Clock::time_point deadline) const {
  for (;;) {
    if (stopping_()) return false;
    const auto now = Clock::now();
    if (now >= deadline) return false;
    // With 30 ms left the slice is 30 ms; with 2 s left it is 100 ms, and the loop polls again.
    const auto slice = std::min<Clock::duration>(deadline - now, kWaitSlice);
    pollfd ready{socket_, events, 0};
    // Rounding up keeps a remainder of 0.4 ms from becoming a zero timeout, which would spin
    // without waiting.
    const int timeout_ms = static_cast<int>(
        std::chrono::ceil<std::chrono::milliseconds>(slice).count());
    const int result = poll(&ready, 1, timeout_ms);
    if (result > 0) return true;  // ready, or an error the next call reports
    if (result < 0 && errno != EINTR) return false;
  }
}

bool ConnectionStream::wait_for_request(std::chrono::milliseconds idle) {
  // Drops the previous request's deadline, so that until the caller sets a new one, only idle
  // bounds the wait.
  read_deadline_ = Clock::time_point::max();
  if (buffered() > 0) return true;
  if (!wait_for(POLLIN, Clock::now() + idle)) return false;
  char probe = 0;
  // MSG_PEEK leaves the byte in the socket for read to take; an error result also ends the wait.
  return recv(socket_, &probe, 1, MSG_PEEK) > 0;  // zero: the client closed
}

bool ConnectionStream::is_readable() const {
  return buffered() > 0 || wait_for(POLLIN, read_deadline_);
}

bool ConnectionStream::is_writable() const {
  return wait_for(POLLOUT, Clock::now() + write_timeout_);
}

ssize_t ConnectionStream::read(char* ptr, size_t size) {
  if (buffered() == 0) {
    if (!wait_for(POLLIN, read_deadline_)) return -1;
    // A refill happens only when the buffer is empty, so leftover bytes from an earlier recv are
    // never overwritten.
    buffer_.resize(kReadChunk);
    offset_ = 0;
    ssize_t received;
    do {
      received = recv(socket_, buffer_.data(), buffer_.size(), 0);
    } while (received < 0 && errno == EINTR);
    // On close or error the buffer is emptied, so buffered() stays zero and the 0 or -1 goes
    // straight back to httplib.
    buffer_.resize(received > 0 ? static_cast<std::size_t>(received) : 0);
    if (received <= 0) return received;
  }
  // Hands out at most size bytes and keeps the rest: a 10000-byte chunk read 4096 at a time comes
  // out as 4096, 4096, then 1808.
  const std::size_t count = std::min(size, buffered());
  std::memcpy(ptr, buffer_.data() + offset_, count);
  offset_ += count;
  return static_cast<ssize_t>(count);
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
  if (!is_writable()) return -1;
  ssize_t sent;
  do {
    // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE.
    sent = send(socket_, ptr, size, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent;
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getpeername(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    describe(address, ip, port);
  }
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    describe(address, ip, port);
  }
}

void ConnectionStream::close_gracefully() {
  // Closing with unread bytes in the receive queue makes the kernel send a
  // reset, which can destroy the last response before the client reads it.
  shutdown(socket_, SHUT_WR);
  // Drains for at most 500 ms, and stops earlier when the client closes, recv fails or the server
  // is stopping.
  const auto until = Clock::now() + std::chrono::milliseconds(500);
  char drain[4096];
  while (wait_for(POLLIN, until) && recv(socket_, drain, sizeof drain, 0) > 0) {
  }
  close(socket_);
}

}  // namespace pemtrix::server
