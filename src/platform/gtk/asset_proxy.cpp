/*
 * Serves the host asset origin through a loopback HTTP proxy on GIO sockets. The constructor binds
 * a system-chosen port and connects on_incoming. Each accepted socket gets a heap Connection that
 * reads a request head asynchronously, one line at a time. It hands the finished head to answer,
 * writes the serialised reply, and either reads the next request or deletes itself. Every
 * connection shares the proxy's cancellable, so cancelling it in the destructor ends all pending
 * reads and writes.
 */
#include "platform/gtk/asset_proxy.hpp"

#include <string_view>
#include <vector>

#include "core/settings.hpp"
#include "platform/gtk/proxy_request.hpp"

namespace pemtrix::platform::gtk {

namespace {

// Longer lines or heads are no request WebKit sends.
constexpr gsize kMaxLine = 16 * 1024;
constexpr std::size_t kMaxHeadLines = 200;

std::string_view host_of(std::string_view origin) {
  const auto at = origin.find("://");
  return at == std::string_view::npos ? origin : origin.substr(at + 3);
}

// The fallback "Status" covers any code the asset handler returns that is not listed here.
const char* reason_of(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

struct Reply {
  int status = 200;
  std::string content_type = "text/plain; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Content-Length is always the body's size, so a HEAD reply gives the length of the body it leaves
// out.
std::string serialise(const Reply& reply, bool with_body, bool keep_open) {
  std::string bytes = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason_of(reply.status) +
                      "\r\nContent-Type: " + reply.content_type +
                      "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                      // A new build may serve other bytes under the same address.
                      "\r\nCache-Control: no-cache" +
                      "\r\nConnection: " + (keep_open ? "keep-alive" : "close") + "\r\n";
  // Extra headers follow the fixed ones in the order they were added.
  for (const auto& [name, value] : reply.headers) bytes += name + ": " + value + "\r\n";
  bytes += "\r\n";
  if (with_body) bytes += reply.body;
  return bytes;
}

Reply text_reply(int status, std::string text) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(text);
  return reply;
}

// One client connection: reads a request head line by line, answers it,
// and reads the next while the client keeps the connection.
struct Connection {
  // Only read through answer; the proxy must outlive every live connection.
  const AssetProxy* proxy;
  // One reference to the proxy's shared cancellable, released in the destructor.
  GCancellable* closing;
  GSocketConnection* socket;
  // Wraps the socket's input stream; owned here and released in the destructor.
  GDataInputStream* input;
  std::vector<std::string> head;
  // Kept as a member because the asynchronous write reads these bytes until on_written runs.
  std::string pending;  // the response being written
  bool keep_open = false;

  // Runs only through delete self in on_line or on_written; it closes the socket and drops every
  // reference the connection holds.
  ~Connection() {
    g_io_stream_close(G_IO_STREAM(socket), nullptr, nullptr);
    g_object_unref(input);
    g_object_unref(socket);
    g_object_unref(closing);
  }

  void read_line() {
    g_data_input_stream_read_line_async(input, G_PRIORITY_DEFAULT, closing, &Connection::on_line,
                                        this);
  }

  // Clears the head so the next request on a kept connection starts empty.
  void respond(AssetProxy::Answer answer) {
    pending = std::move(answer.bytes);
    keep_open = answer.keep_open;
    head.clear();
    g_output_stream_write_all_async(g_io_stream_get_output_stream(G_IO_STREAM(socket)),
                                    pending.data(), pending.size(), G_PRIORITY_DEFAULT, closing,
                                    &Connection::on_written, this);
  }

  static void on_line(GObject* stream, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<Connection*>(data);
    gsize length = 0;
    GError* error = nullptr;
    char* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(stream), result,
                                                      &length, &error);
    // Both end of stream and a cancelled read land here, and the connection deletes itself.
    if (!line) {  // the client went, or the proxy is closing
      if (error) g_error_free(error);
      delete self;
      return;
    }
    std::string text(line, length);
    g_free(line);
    // The stream splits on LF only, so a CRLF line arrives with its '\r' still on the end.
    if (!text.empty() && text.back() == '\r') text.pop_back();

    // kMaxLine is 16384, so a line of 16385 bytes is refused. Once 200 lines are stored, even the
    // blank line that would end the head is answered 431. A head therefore passes with at most 199
    // lines.
    if (text.size() > kMaxLine || self->head.size() >= kMaxHeadLines) {
      // Answered with keep_open false, so on_written closes the connection after this reply.
      self->respond({serialise(text_reply(431, "The request head is too large.\n"), true, false),
                     false});
    } else if (!text.empty()) {
      self->head.push_back(std::move(text));
      self->read_line();
    } else if (self->head.empty()) {
      self->read_line();  // a blank line between requests is allowed
    } else {
      // A blank line after at least one head line ends the head.
      self->respond(self->proxy->answer(self->head));
    }
  }

  static void on_written(GObject* stream, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<Connection*>(data);
    GError* error = nullptr;
    const bool written =
        g_output_stream_write_all_finish(G_OUTPUT_STREAM(stream), result, nullptr, &error);
    if (error) g_error_free(error);
    // A failed or cancelled write, or a reply that must close, deletes the connection instead of
    // reading again.
    if (written && self->keep_open) {
      self->pending.clear();
      self->read_line();
    } else {
      delete self;
    }
  }
};

}  // namespace

// Builds the service and the cancellable first, because the failure path below has to release them
// itself; the destructor does not run when the constructor throws.
AssetProxy::AssetProxy() {
  service_ = g_socket_service_new();
  closing_ = g_cancellable_new();
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  // Port 0 asks the system for a free port; the real one comes back in bound.
  GSocketAddress* wanted = g_inet_socket_address_new(loopback, 0);
  GSocketAddress* bound = nullptr;
  GError* error = nullptr;
  const bool listening = g_socket_listener_add_address(
      G_SOCKET_LISTENER(service_), wanted, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr,
      &bound, &error);
  g_object_unref(wanted);
  g_object_unref(loopback);
  if (!listening) {
    const std::string reason = error->message;
    g_error_free(error);
    g_object_unref(closing_);
    g_object_unref(service_);
    throw BuildError("cannot listen on a loopback port to serve the host asset origin: " + reason);
  }
  const guint16 port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  g_object_unref(bound);
  address_ = "http://127.0.0.1:" + std::to_string(port);
  // The proxy is passed as user data, so it must stay in place while the service runs.
  g_signal_connect(service_, "incoming", G_CALLBACK(&AssetProxy::on_incoming), this);
  g_socket_service_start(service_);
  g_debug("host asset origin answered through %s", address_.c_str());
}

AssetProxy::~AssetProxy() {
  // Cancelling first makes every pending connection read or write finish with an error, so each
  // connection deletes itself.
  g_cancellable_cancel(closing_);
  g_socket_service_stop(service_);
  g_socket_listener_close(G_SOCKET_LISTENER(service_));
  g_object_unref(service_);
  g_object_unref(closing_);
}

gboolean AssetProxy::on_incoming(GSocketService*, GSocketConnection* socket, GObject*,
                                 gpointer self) {
  auto* proxy = static_cast<AssetProxy*>(self);
  // The connection takes its own references to the cancellable and the socket, so it can outlive
  // this callback.
  auto* connection = new Connection{
      proxy,
      G_CANCELLABLE(g_object_ref(proxy->closing_)),
      G_SOCKET_CONNECTION(g_object_ref(socket)),
      g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(socket))),
      {},
      {},
      false};
  g_data_input_stream_set_newline_type(connection->input, G_DATA_STREAM_NEWLINE_TYPE_LF);
  connection->read_line();
  // TRUE tells the service this connection has been taken care of.
  return TRUE;
}

// Every reply passes through finish, so HEAD drops the body and the keep-alive decision is applied
// the same way throughout.
AssetProxy::Answer AssetProxy::answer(const std::vector<std::string>& head) const {
  const auto request = parse_proxy_request(head);
  // An unparseable head is answered, and the connection closed, regardless of the client's
  // keep-alive.
  if (!request) {
    return {serialise(text_reply(400, "The asset proxy reads HTTP/1.x requests only.\n"), true,
                      false),
            false};
  }
  const bool with_body = request->method != "HEAD";
  // A body nobody reads would be taken for the next request: close after.
  const bool keep_open = request->keep_alive && !request->has_body;
  const auto finish = [&](const Reply& reply) {
    return Answer{serialise(reply, with_body, keep_open), keep_open};
  };

  // The request must name the asset origin's host with no port or port 80. A request for the
  // command channel's host gets a message pointing to the ipc scheme; any other host gets one
  // naming the host it asked for.
  const std::string_view own_host = host_of(settings::kHostAssetOrigin);
  if (request->host != own_host || !(request->port.empty() || request->port == "80")) {
    const std::string asked = request->host + (request->port.empty() ? "" : ":" + request->port);
    return finish(text_reply(
        502, request->host == host_of(settings::kHostIpcOrigin)
                 ? "On this platform the host's command channel is ipc://localhost/, not " +
                       std::string(settings::kHostIpcOrigin) + ".\n"
                 : "pemtrix loads no plain-http address but its own " +
                       std::string(settings::kHostAssetOrigin) + " (asked for host '" + asked +
                       "').\n"));
  }
  if (request->method != "GET" && request->method != "HEAD") {
    Reply refused = text_reply(405, "The host asset origin answers GET and HEAD only.\n");
    refused.headers.emplace_back("Allow", "GET, HEAD");
    return finish(refused);
  }
  // Asset requests arriving before serve_assets installs the handler are answered 503.
  if (!handler_) return finish(text_reply(503, "The asset set is not served yet.\n"));

  // The path as sent, still percent-encoded: the lookup decodes it once.
  const AssetResponse response =
      handler_(std::string(settings::kHostAssetOrigin) + request->path);
  // The handler's status, type and policy header are used as they are; only the fixed headers come
  // from serialise.
  Reply reply;
  reply.status = response.status;
  reply.content_type = response.content_type;
  if (response.content_security_policy) {
    reply.headers.emplace_back("Content-Security-Policy", *response.content_security_policy);
  }
  reply.body = response.body;
  return finish(reply);
}

}  // namespace pemtrix::platform::gtk
