#pragma once

// One client connection of the workspace server as an httplib stream. The
// stream outlives a single request, so bytes a client sent ahead (pipelined
// requests) stay buffered for the next one, and every wait on the client is
// bounded: a connection may idle, or take its time over a request, only so
// long before the server lets it go.

#include <httplib.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace pemtrix::server {

class ConnectionStream final : public httplib::Stream {
 public:
  using Clock = std::chrono::steady_clock;

  // stopping is asked between short waits, so a server shutting down never
  // waits for a quiet client.
  ConnectionStream(socket_t socket, std::chrono::milliseconds write_timeout,
                   std::function<bool()> stopping);

  // Waits for the start of the next request: true when its first bytes are
  // buffered or arrive within idle; false on timeout, close or stopping.
  bool wait_for_request(std::chrono::milliseconds idle);

  // Reads fail once this time has passed: the whole request must arrive by then.
  void set_read_deadline(Clock::time_point deadline) { read_deadline_ = deadline; }

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return socket_; }

  // Ends the connection without a reset, even with unread bytes from the
  // client: stop sending, read what is still in flight for a moment, close.
  void close_gracefully();

 private:
  // Polls for events until the deadline, in slices so stopping is noticed.
  bool wait_for(short events, Clock::time_point deadline) const;
  std::size_t buffered() const { return buffer_.size() - offset_; }

  socket_t socket_;
  std::chrono::milliseconds write_timeout_;
  std::function<bool()> stopping_;
  Clock::time_point read_deadline_ = Clock::time_point::max();
  std::vector<char> buffer_;
  std::size_t offset_ = 0;
};

}  // namespace pemtrix::server
