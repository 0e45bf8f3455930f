#pragma once

// The head of one request to the asset proxy, as WebKit sends it to an http
// proxy ("GET http://pemtrix.localhost/app.js?v=1 HTTP/1.1"), read without
// decoding anything: the path goes to the asset lookup exactly as sent.

#include <optional>
#include <string>
#include <vector>

namespace pemtrix::platform::gtk {

struct ProxyRequest {
  std::string method;
  std::string host;        // lower case, without a port
  std::string port;        // as written; empty when none was
  std::string path;        // still percent-encoded, query included: "/app%2Ejs?v=1"
  bool keep_alive = true;  // the client will send another request on this connection
  bool has_body = false;   // bytes follow the head
};

// head: the request line and the header lines, without their line ends.
// Empty when the head is not HTTP/1.x (the proxy answers 400 and closes).
std::optional<ProxyRequest> parse_proxy_request(const std::vector<std::string>& head);

}  // namespace pemtrix::platform::gtk
