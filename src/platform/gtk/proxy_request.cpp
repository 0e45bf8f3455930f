/*
 * Parses the head of one HTTP/1.x request to the asset proxy into a ProxyRequest. It accepts both
 * the absolute form a proxy receives and the path form with a Host header. A malformed request
 * line or header line rejects the whole head, and nothing is percent-decoded.
 */
#include "platform/gtk/proxy_request.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>


namespace pemtrix::platform::gtk {

namespace {

std::string lower(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// "pemtrix.localhost:80" -> host and port.
void split_authority(std::string_view authority, ProxyRequest& request) {
  // The last colon starts the port unless a ']' follows it, so [::1] keeps its brackets and gets
  // no port, while [::1]:8080 gives port 8080.
  const auto colon = authority.rfind(':');
  if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
    request.port = std::string(authority.substr(colon + 1));
    authority = authority.substr(0, colon);
  }
  request.host = lower(authority);
}

}  // namespace

std::optional<ProxyRequest> parse_proxy_request(const std::vector<std::string>& head) {
  if (head.empty()) return std::nullopt;
  const std::string_view line = head.front();
  const auto first_space = line.find(' ');
  const auto last_space = line.rfind(' ');
  // At least two spaces are required: the method comes before the first, the version after the
  // last and the target between them.
  if (first_space == std::string_view::npos || first_space == last_space) return std::nullopt;
  const std::string_view target = line.substr(first_space + 1, last_space - first_space - 1);
  const std::string_view version = line.substr(last_space + 1);
  if ((version != "HTTP/1.1" && version != "HTTP/1.0") || target.empty() ||
      target.find(' ') != std::string_view::npos) {
    return std::nullopt;
  }

  ProxyRequest request;
  request.method = std::string(line.substr(0, first_space));
  std::string connection;
  std::optional<std::string> host_header;
  for (std::size_t i = 1; i < head.size(); ++i) {
    const std::string_view header = head[i];
    const auto colon = header.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    // Header names compare without regard to case; when a name repeats, its last value wins.
    const std::string name = lower(header.substr(0, colon));
    const std::string_view value = trimmed(header.substr(colon + 1));
    if (name == "host") host_header = std::string(value);
    if (name == "connection") connection = lower(value);
    // Any Transfer-Encoding, or a Content-Length other than the literal 0, marks a body.
    if (name == "transfer-encoding" || (name == "content-length" && value != "0")) {
      request.has_body = true;
    }
  }

  // A proxy is sent the absolute address; a client that asks the proxy's own
  // port directly sends the path and names the host in its Host header.
  if (lower(target.substr(0, 7)) == "http://") {
    const std::string_view rest = target.substr(7);
    const auto path_start = std::min(rest.find_first_of("/?"), rest.size());
    split_authority(rest.substr(0, path_start), request);
    request.path = std::string(rest.substr(path_start));
  } else if (target.front() == '/' && host_header) {
    split_authority(*host_header, request);
    request.path = std::string(target);
  } else {
    return std::nullopt;
  }

  const bool closes = connection.find("close") != std::string::npos;
  // HTTP/1.1 keeps the connection unless the Connection value contains close; HTTP/1.0 closes it
  // unless the value contains keep-alive.
  request.keep_alive = version == "HTTP/1.1" ? !closes
                                             : connection.find("keep-alive") != std::string::npos;
  return request;
}

}  // namespace pemtrix::platform::gtk
