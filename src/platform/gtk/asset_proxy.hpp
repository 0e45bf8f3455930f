#pragma once

// WebKitGTK will not let a program take over the http scheme, and the host
// asset origin is an http origin (http://pemtrix.localhost). So the host
// answers it the way a proxy would: a server on a loopback port that WebKit
// uses as its http proxy. It answers the asset origin from the asset set and
// refuses every other plain-http host; loopback addresses bypass it.

#include <libsoup/soup.h>

#include <cstdint>
#include <string>

#include "platform/platform.hpp"

namespace pemtrix::platform::gtk {

class AssetProxy {
 public:
  // Listens on 127.0.0.1 at a port the system picks. Throws BuildError.
  AssetProxy();
  ~AssetProxy();
  AssetProxy(const AssetProxy&) = delete;
  AssetProxy& operator=(const AssetProxy&) = delete;

  // "http://127.0.0.1:PORT", for the engine's proxy settings.
  const std::string& proxy_address() const { return address_; }

  // Until a handler is set, asset requests are answered 503.
  void set_handler(AssetHandler handler) { handler_ = std::move(handler); }

 private:
  static void on_request(SoupServer* server, SoupServerMessage* message, const char* path,
                         GHashTable* query, gpointer self);
  void answer(SoupServerMessage* message);

  SoupServer* server_ = nullptr;
  std::string address_;
  AssetHandler handler_;
};

}  // namespace pemtrix::platform::gtk
