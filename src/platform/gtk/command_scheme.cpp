/*
 * Answers the "ipc" custom scheme in WebKitGTK. register_on sends each scheme request to answer
 * with this object as user data. answer handles a CORS preflight first, then takes the command key
 * from the URI and finds the calling window through the lookup. Only with both a key and a known
 * window does it call the command handler; any other case gets a refusal. Every reply goes through
 * finish, which builds the engine response and adds CORS headers whenever the request carried an
 * Origin.
 */
#include "platform/gtk/command_scheme.hpp"

#include <string>

#include "core/json_text.hpp"

namespace pemtrix::platform::gtk {

namespace {

// json_string quotes and escapes the message, so any text gives valid JSON such as
// {"error":"..."}.
std::string json_error(const std::string& message) {
  return "{\"error\":" + json_string(message) + "}";
}

void finish(WebKitURISchemeRequest* request, const std::string& origin, const CommandReply& reply) {
  // The body is copied because the stream is read after this function returns; the copy is freed
  // with g_free along with the stream.
  GInputStream* body =
      g_memory_input_stream_new_from_data(g_memdup2(reply.body.data(), reply.body.size()),
                                          static_cast<gssize>(reply.body.size()), g_free);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(body, static_cast<gint64>(reply.body.size()));
  // A null reason phrase leaves the phrase to the engine.
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(reply.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, reply.content_type.c_str());

  // fetch() only sees headers passed in this list, Content-Type included. The
  // page's origin is echoed so it can read a refusal too; admission has
  // already been decided by then.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", reply.content_type.c_str());
  // A request with no Origin header gets no CORS headers at all.
  if (!origin.empty()) {
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin.c_str());
    soup_message_headers_append(headers, "Access-Control-Allow-Methods", "GET, POST");
    soup_message_headers_append(headers, "Access-Control-Allow-Headers", "Content-Type");
    soup_message_headers_append(headers, "Vary", "Origin");
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership

  // Each request must be finished exactly once; every path through answer ends with one call to
  // finish.
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Drops this function's own references to the response and the stream.
  g_object_unref(response);
  g_object_unref(body);
}

std::string request_origin(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  // Missing headers and a missing Origin both give an empty string, which finish reads as "no
  // CORS".
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  return origin ? origin : "";
}

// "ipc://localhost/plugin%3Awindow%7Cinner_size" -> "plugin:window|inner_size".
std::optional<std::string> command_key_from_request(WebKitURISchemeRequest* request) {
  // G_URI_FLAGS_ENCODED leaves the path's percent-escapes in place, so the unescape below decodes
  // it exactly once.
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return std::nullopt;
  std::optional<std::string> key;
  const char* host = g_uri_get_host(uri);
  // Any host other than "localhost" leaves the key empty, and the request is answered 404.
  if (host && std::string(host) == "localhost") {
    std::string path = g_uri_get_path(uri);
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    // When unescaping fails, key stays nullopt.
    if (gchar* decoded = g_uri_unescape_string(path.c_str(), nullptr)) {
      key = decoded;
      g_free(decoded);
    }
  }
  g_uri_unref(uri);
  return key;
}

}  // namespace

void CommandScheme::register_on(WebKitWebContext* context) {
  // No destroy notify is passed, so this object must outlive the engine context it is registered
  // on.
  webkit_web_context_register_uri_scheme(context, kCommandScheme, &CommandScheme::on_request, this,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // The scheme is marked secure and CORS-enabled, so pages can call it with fetch() and read the
  // CORS headers that finish adds.
  webkit_security_manager_register_uri_scheme_as_secure(security, kCommandScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kCommandScheme);
}

void CommandScheme::on_request(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<CommandScheme*>(self)->answer(request);
}

void CommandScheme::answer(WebKitURISchemeRequest* request) {
  const std::string origin = request_origin(request);
  // When the engine reports no method, the request is treated as GET.
  const std::string method = webkit_uri_scheme_request_get_http_method(request)
                                 ? webkit_uri_scheme_request_get_http_method(request)
                                 : "GET";
  // The preflight gets an empty 204 with the CORS headers, and no command runs.
  if (method == "OPTIONS") {  // a CORS preflight: the real request is checked
    finish(request, origin, {204, "text/plain", ""});
    return;
  }

  const std::optional<std::string> key = command_key_from_request(request);
  if (!key || key->empty()) {
    finish(request, origin,
           {404, "application/json",
            json_error("a command request is ipc://localhost/ followed by the command key")});
    return;
  }
  // The window comes from the web view the engine names, never from anything the page sends.
  const std::optional<CallingWindow> window = lookup_(webkit_uri_scheme_request_get_web_view(request));
  // Before set_handler, or for a view the lookup does not know, every command is answered 403.
  if (!handler_ || !window) {
    finish(request, origin,
           {403, "application/json", json_error("command '" + *key + "' came from no window of the host")});
    return;
  }
  // The window's label and inner size come from the lookup; the origin is the page's Origin
  // header, possibly empty.
  const CommandCall call{*key, window->label, origin, window->inner_width, window->inner_height};
  const CommandReply reply = handler_(call);
  g_debug("command '%s' from window '%s' at '%s': %d", key->c_str(), window->label.c_str(),
          origin.c_str(), reply.status);
  finish(request, origin, reply);
}

}  // namespace pemtrix::platform::gtk
