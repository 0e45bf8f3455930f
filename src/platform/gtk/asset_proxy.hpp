#pragma once

// WebKitGTK will not let a program take over the http scheme, and the host
// asset origin is an http origin (http://pemtrix.localhost). So the host
// answers it the way a proxy would: a server on a loopback port that WebKit
// uses as its http proxy. It answers the asset origin from the asset set and
// refuses every other plain-http host; loopback addresses bypass it.
//
// It reads requests itself rather than through libsoup's server, which
// decodes the path before a handler sees it and answers some paths ("/%zz",
// "/%00") with an empty 400 on its own. Here every request reaches the asset
// lookup with its path exactly as sent.

#include <gio/gio.h>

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

  // The whole response (head and body) to one request head, and whether the
  // connection may carry another request afterwards.
  struct Answer {
    std::string bytes;
    bool keep_open = false;
  };
  Answer answer(const std::vector<std::string>& head) const;

 private:
  static gboolean on_incoming(GSocketService* service, GSocketConnection* connection,
                              GObject* source, gpointer self);

  GSocketService* service_ = nullptr;
  GCancellable* closing_ = nullptr;  // cancels every connection's pending read or write
  std::string address_;
  AssetHandler handler_;
};

}  // namespace pemtrix::platform::gtk
