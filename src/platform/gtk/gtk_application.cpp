#include "platform/gtk/gtk_application.hpp"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <string>

#include "platform/gtk/asset_proxy.hpp"
#include "platform/gtk/command_scheme.hpp"
#include "platform/gtk/engine_check.hpp"
#include "platform/gtk/missing_engine_dialog.hpp"
#include "platform/gtk/web_process_sandbox.hpp"
#include "platform/gtk/web_window.hpp"

namespace pemtrix::platform::gtk {

namespace {

// Browsing data lives in the standard folders, under the application's own
// name, and stays between runs unless a window asks for private browsing.
WebKitWebsiteDataManager* make_data_manager(const AppContext& context) {
  const auto& windows = context.config.app.windows;
  if (std::any_of(windows.begin(), windows.end(),
                  [](const WindowRecord& record) { return record.private_browsing; })) {
    return webkit_website_data_manager_new_ephemeral();
  }
  const std::string& name = context.config.identity.application_identifier;
  gchar* data = g_build_filename(g_get_user_data_dir(), name.c_str(), nullptr);
  gchar* cache = g_build_filename(g_get_user_cache_dir(), name.c_str(), nullptr);
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data, "base-cache-directory", cache, nullptr);
  g_free(data);
  g_free(cache);
  return manager;
}

// Plain http goes to the asset proxy, except loopback addresses (the local
// workspace server), which are reached directly. Not "localhost": GLib counts
// its subdomains too, and the asset origin is one of them.
void route_http_through(WebKitWebsiteDataManager* manager, const AssetProxy& proxy) {
  const gchar* const direct[] = {"127.0.0.0/8", "::1", nullptr};
  WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(nullptr, direct);
  webkit_network_proxy_settings_add_proxy_for_scheme(settings, "http",
                                                     proxy.proxy_address().c_str());
  webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                         settings);
  webkit_network_proxy_settings_free(settings);
}

struct HostCertificate {
  std::string host;
  GTlsCertificate* certificate;
};

std::vector<HostCertificate> read_certificates(const std::vector<TrustedCertificate>& trusted) {
  std::vector<HostCertificate> certificates;
  for (const TrustedCertificate& entry : trusted) {
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_pem(entry.pem.c_str(), -1, &error);
    if (!certificate) {
      const std::string reason = error->message;
      g_error_free(error);
      for (auto& read : certificates) g_object_unref(read.certificate);
      throw BuildError("the certificate compiled in for " + entry.host + " cannot be read: " + reason);
    }
    certificates.push_back({entry.host, certificate});
  }
  return certificates;
}

class GtkApplication final : public Application {
 public:
  GtkApplication(const AppContext& context, const std::vector<TrustedCertificate>& trusted)
      : context_(context), trusted_(read_certificates(trusted)) {
    g_set_prgname(context.config.identity.application_identifier.c_str());
    g_set_application_name(context.config.identity.product_name.c_str());
    if (!gtk_init_check(nullptr, nullptr)) {
      throw BuildError("cannot open the display; the host needs a graphical session");
    }
  }

  ~GtkApplication() override {
    for (auto& entry : trusted_) g_object_unref(entry.certificate);
    if (engine_) g_object_unref(engine_);
  }

  void run(const std::function<void(Application&)>& on_ready) override {
    ready_ = &on_ready;
    g_idle_add_full(G_PRIORITY_HIGH, &GtkApplication::on_loop_ready, this, nullptr);
    gtk_main();
  }

  void create_window(const WindowRecord& record) override {
    start_engine();
    windows_->open(record);
  }

  void serve_assets(AssetHandler handler) override { proxy_.set_handler(std::move(handler)); }
  void serve_commands(CommandHandler handler) override { commands_.set_handler(std::move(handler)); }

 private:
  // The engine starts its helper processes as soon as its context is set up,
  // and aborts the whole process when they are missing, so look first.
  void start_engine() {
    if (engine_) return;
    if (const auto missing = missing_engine_helper()) {
      show_missing_engine_dialog();
      throw WindowError("the web engine is not installed: " + *missing + " is missing");
    }
    WebKitWebsiteDataManager* manager = make_data_manager(context_);
    route_http_through(manager, proxy_);
    engine_ = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    // The web process holds the page and, in its signing worker, the user's
    // credentials: it runs in namespaces of its own (bubblewrap), with no
    // network and no view of the file system beyond what WebKit grants it.
    webkit_web_context_set_sandbox_enabled(engine_, web_process_sandbox());
    for (const auto& entry : trusted_) {
      webkit_web_context_allow_tls_certificate_for_host(engine_, entry.certificate, entry.host.c_str());
    }
    commands_.register_on(engine_);
    // Without a GPU, WebKit's GL drawing runs on llvmpipe, a GPU emulated on
    // the CPU: slower to start, heavier, and still busy after the page is up.
    // WebKit's own CPU painter does the same job directly.
    windows_ = std::make_unique<WindowSet>(engine_, !gpu_render_node_present());
  }

  static gboolean on_loop_ready(gpointer self) {
    auto* app = static_cast<GtkApplication*>(self);
    (*app->ready_)(*app);
    return G_SOURCE_REMOVE;
  }

  const AppContext& context_;
  std::vector<HostCertificate> trusted_;
  AssetProxy proxy_;
  CommandScheme commands_{[this](WebKitWebView* view) {
    return windows_ ? windows_->find(view) : std::nullopt;
  }};
  WebKitWebContext* engine_ = nullptr;  // set up with the first window
  std::unique_ptr<WindowSet> windows_;
  const std::function<void(Application&)>* ready_ = nullptr;
};

}  // namespace

std::unique_ptr<Application> build_application(const AppContext& context,
                                               const std::vector<TrustedCertificate>& trusted) {
  return std::make_unique<GtkApplication>(context, trusted);
}

}  // namespace pemtrix::platform::gtk
