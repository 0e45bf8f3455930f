#pragma once

// Runs pemtrix-workspace-server as a child process for a test: starts it,
// reads the address line it prints, and stops it with SIGTERM.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pemtrix::test {

class ServerProcess {
 public:
  explicit ServerProcess(const std::vector<std::string>& args);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // The line printed on start, without its newline; empty if the process
  // ended first.
  const std::string& first_line() const { return first_line_; }
  std::uint16_t port() const { return port_; }

  // Sends SIGTERM and returns the exit status (-1 if killed by a signal).
  int stop();
  // Waits for a process that ends by itself (bad arguments, port in use).
  int wait_for_exit();
  std::string standard_error() const;

 private:
  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  std::string stderr_path_;
  std::string first_line_;
  std::uint16_t port_ = 0;
};

}  // namespace pemtrix::test
