#include "platform/gtk/asset_proxy.hpp"

#include <string_view>

#include "core/settings.hpp"

namespace pemtrix::platform::gtk {

namespace {

std::string_view host_of(std::string_view origin) {
  const auto at = origin.find("://");
  return at == std::string_view::npos ? origin : origin.substr(at + 3);
}

void answer_text(SoupServerMessage* message, guint status, const std::string& text) {
  soup_server_message_set_status(message, status, nullptr);
  soup_server_message_set_response(message, "text/plain; charset=utf-8", SOUP_MEMORY_COPY,
                                   text.data(), text.size());
}

}  // namespace

AssetProxy::AssetProxy() {
  server_ = soup_server_new("server-header", "pemtrix", nullptr);
  GError* error = nullptr;
  if (!soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    const std::string reason = error->message;
    g_error_free(error);
    g_object_unref(server_);
    throw BuildError("cannot listen on a loopback port to serve the host asset origin: " + reason);
  }
  soup_server_add_handler(server_, nullptr, &AssetProxy::on_request, this, nullptr);

  GSList* uris = soup_server_get_uris(server_);
  address_ = "http://127.0.0.1:" + std::to_string(g_uri_get_port(static_cast<GUri*>(uris->data)));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  g_debug("host asset origin answered through %s", address_.c_str());
}

AssetProxy::~AssetProxy() {
  soup_server_disconnect(server_);
  g_object_unref(server_);
}

void AssetProxy::on_request(SoupServer*, SoupServerMessage* message, const char*, GHashTable*,
                            gpointer self) {
  static_cast<AssetProxy*>(self)->answer(message);
}

void AssetProxy::answer(SoupServerMessage* message) {
  GUri* uri = soup_server_message_get_uri(message);
  const std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  if (host != host_of(settings::kHostAssetOrigin)) {
    const std::string text =
        host == host_of(settings::kHostIpcOrigin)
            ? "On this platform the host's command channel is ipc://localhost/, not " +
                  std::string(settings::kHostIpcOrigin) + ".\n"
            : "pemtrix loads no plain-http address but its own " +
                  std::string(settings::kHostAssetOrigin) + " (asked for host '" + host + "').\n";
    answer_text(message, SOUP_STATUS_BAD_GATEWAY, text);
    return;
  }

  const std::string method = soup_server_message_get_method(message);
  if (method != "GET" && method != "HEAD") {
    answer_text(message, SOUP_STATUS_METHOD_NOT_ALLOWED,
                "The host asset origin answers GET and HEAD only.\n");
    return;
  }
  if (!handler_) {
    answer_text(message, SOUP_STATUS_SERVICE_UNAVAILABLE, "The asset set is not served yet.\n");
    return;
  }

  // The path and query stay percent-encoded, as the page sent them; the asset
  // lookup does its own decoding.
  std::string address = std::string(settings::kHostAssetOrigin) + g_uri_get_path(uri);
  if (const char* query = g_uri_get_query(uri)) address += std::string("?") + query;
  const AssetResponse response = handler_(address);

  soup_server_message_set_status(message, static_cast<guint>(response.status), nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  // A new build may serve other bytes under the same address.
  soup_message_headers_replace(headers, "Cache-Control", "no-cache");
  if (response.content_security_policy) {
    soup_message_headers_replace(headers, "Content-Security-Policy",
                                 response.content_security_policy->c_str());
  }
  soup_server_message_set_response(message, response.content_type.c_str(), SOUP_MEMORY_COPY,
                                   response.body.data(), response.body.size());
}

}  // namespace pemtrix::platform::gtk
