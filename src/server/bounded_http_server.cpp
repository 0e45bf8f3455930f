#include "server/bounded_http_server.hpp"

#include <sys/socket.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "server/connection_stream.hpp"

namespace pemtrix::server {

namespace {

// Set on a connection's thread when the server already held as many
// connections as it may when this one was accepted.
thread_local bool t_over_limit = false;

// A thread for each connection, so no client waits for another to finish.
// Whether a connection is over the limit is decided here, in the order the
// connections were accepted, not in whatever order their threads start.
class ThreadPerConnection final : public httplib::TaskQueue {
 public:
  explicit ThreadPerConnection(std::size_t limit) : limit_(limit) {}

  void enqueue(std::function<void()> task) override {
    bool over_limit = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      over_limit = running_ >= limit_;
      ++running_;
    }
    try {
      std::thread([this, over_limit, task = std::move(task)] {
        t_over_limit = over_limit;
        task();
        std::lock_guard<std::mutex> lock(mutex_);
        if (--running_ == 0) finished_.notify_all();
      }).detach();
    } catch (const std::system_error&) {
      // No thread to be had: serve it here, holding up only new connections.
      t_over_limit = over_limit;
      task();
      t_over_limit = false;
      std::lock_guard<std::mutex> lock(mutex_);
      if (--running_ == 0) finished_.notify_all();
    }
  }

  void shutdown() override {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [this] { return running_ == 0; });
  }

 private:
  const std::size_t limit_;
  std::mutex mutex_;
  std::condition_variable finished_;
  std::size_t running_ = 0;
};

// A request with a body that no handler reads leaves it on the connection,
// where it would be taken for the next request.
bool leaves_a_body_behind(const httplib::Request& request) {
  if (request.method == "GET" || request.method == "HEAD") {
    return request.has_header("Transfer-Encoding") ||
           (request.has_header("Content-Length") &&
            request.get_header_value("Content-Length") != "0");
  }
  return true;
}

}  // namespace

BoundedHttpServer::BoundedHttpServer(ConnectionLimits limits) : limits_(limits) {
  new_task_queue = [this] { return new ThreadPerConnection(limits_.max_connections); };
  // What httplib advertises in its Keep-Alive header.
  set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(limits_.idle).count());
  set_keep_alive_max_count(limits_.max_requests);
}

void BoundedHttpServer::widen_backlog() {
  if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, SOMAXCONN);
}

bool BoundedHttpServer::process_and_close_socket(socket_t sock) {
  if (t_over_limit) {
    refuse(sock);
    return false;
  }
  ConnectionStream stream(sock, limits_.write, [this] { return svr_sock_ == INVALID_SOCKET; });
  bool served = true;
  for (std::size_t count = 1; count <= limits_.max_requests; ++count) {
    if (!stream.wait_for_request(limits_.idle)) break;
    stream.set_read_deadline(ConnectionStream::Clock::now() + limits_.request);
    bool closed_by_client = false;
    bool close_after = count == limits_.max_requests;
    served = process_request(stream, close_after, closed_by_client,
                             [&close_after](httplib::Request& request) {
                               if (!leaves_a_body_behind(request)) return;
                               close_after = true;
                               // httplib says so in the response when the request does.
                               request.headers.erase("Connection");
                               request.set_header("Connection", "close");
                             });
    if (!served || closed_by_client || close_after) break;
  }
  stream.close_gracefully();
  return served;
}

void BoundedHttpServer::refuse(socket_t sock) {
  ConnectionStream stream(sock, limits_.write, [] { return false; });
  static constexpr char kBusy[] =
      "HTTP/1.1 503 Service Unavailable\r\n"
      "Content-Type: text/plain; charset=utf-8\r\n"
      "Content-Length: 49\r\n"
      "Retry-After: 1\r\n"
      "Connection: close\r\n\r\n"
      "Too many open connections to this server; retry.\n";
  stream.write(kBusy, sizeof kBusy - 1);
  stream.close_gracefully();
}

}  // namespace pemtrix::server
