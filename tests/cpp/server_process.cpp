/*
 * Starts the workspace server binary as a child with posix_spawn, with its stdout on a pipe and
 * its stderr in a temporary file for each object, then reads the first stdout line to learn the
 * port it bound. stop and wait_for_exit reap the child and set pid_ to -1, so the destructor
 * force-kills only a child still running. The destructor then scans the saved stderr for sanitizer
 * reports before deleting the file.
 */
#include "server_process.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <cstdint>

extern char** environ;

namespace pemtrix::test {

namespace {

// Reads up to the first newline, giving up after the timeout.
std::string read_line(int fd, std::chrono::milliseconds timeout) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{fd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // poll waits only for the time left; a timeout (0) or an error (-1) stops reading and returns
    // the partial line collected so far.
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
    char c = 0;
    // One byte per read, so nothing past the newline is taken from the pipe.
    if (read(fd, &c, 1) != 1) break;  // the process ended
    if (c == '\n') return line;
    line += c;
  }
  return line;
}

// A child ended by a signal, including the SIGKILL from wait_for_exit, maps to -1; otherwise this
// returns its exit code.
int exit_status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

ServerProcess::ServerProcess(const std::vector<std::string>& args) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  // The pid plus this object's address keeps the file name distinct across test processes and
  // between ServerProcess objects alive at the same time.
  stderr_path_ = "/tmp/pemtrix-server-test-" + std::to_string(getpid()) + "-" +
                 std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".err";

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, the write end becomes stdout, the child's copy of the read end is closed so only
  // the parent reads, and stderr is opened onto the file, truncated.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_path_.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);

  std::vector<std::string> command = {PEMTRIX_SERVER_PATH};
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : command) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end at once, so read_line sees end of file when the child exits
  // instead of waiting out the 10 seconds.
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    throw std::runtime_error("cannot start " + command[0]);
  }
  stdout_fd_ = pipe_fds[0];

  first_line_ = read_line(stdout_fd_, std::chrono::seconds(10));
  const std::string prefix = "pemtrix workspace server: http://127.0.0.1:";
  // rfind at position 0 is a prefix test; without the prefix, port_ stays 0. atoi stops at the
  // trailing '/', so ":8080/" gives 8080.
  if (first_line_.rfind(prefix, 0) == 0) {
    port_ = static_cast<std::uint16_t>(std::atoi(first_line_.c_str() + prefix.size()));
  }
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) {
    // SIGKILL followed by a blocking waitpid leaves no zombie; this is skipped when stop or
    // wait_for_exit already reaped the child.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (stdout_fd_ >= 0) close(stdout_fd_);
  // In the sanitizer build a report ends the server, which a test may not
  // notice when its answers were already out; the report itself fails it.
  const std::string errors = standard_error();
  if (errors.find("Sanitizer") != std::string::npos || errors.find("runtime error:") != std::string::npos) {
    ADD_FAILURE() << "the workspace server reported:\n" << errors;
  }
  std::remove(stderr_path_.c_str());
}

int ServerProcess::stop() {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  return wait_for_exit();
}

int ServerProcess::wait_for_exit() {
  if (pid_ <= 0) return -1;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls every 10 ms without blocking. After 10 seconds the child is killed, so the status
  // becomes a signal and exit_status returns -1.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);  // hung: report it as killed
      waitpid(pid_, &status, 0);
      break;
    }
    usleep(10000);
  }
  pid_ = -1;
  return exit_status(status);
}

std::string ServerProcess::standard_error() const {
  std::ifstream in(stderr_path_);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace pemtrix::test
