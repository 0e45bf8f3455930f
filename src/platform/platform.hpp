#pragma once

// What the host needs of a desktop web-view platform, and nothing more: build
// an application, run its event loop, open windows from window records, answer
// the host asset origin and the command channel. The GTK/WebKitGTK
// implementation lives in platform/gtk; a WebView2 one can sit beside it.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/asset_response.hpp"
#include "core/window_record.hpp"

namespace pemtrix::platform {

// Building the application failed (no display, engine set-up refused, ...).
class BuildError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A window or its web view could not be made; the host cannot go on.
class WindowError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Answers one request under the host asset origin from the full address
// ("http://pemtrix.localhost/app.js?v=1").
using AssetHandler = std::function<AssetResponse(std::string_view address)>;

// One request on the command channel, as the platform saw it. The platform
// fills in who is calling; the page cannot choose its window or its origin.
struct CommandCall {
  std::string key;           // "plugin:window|inner_size"
  std::string window_label;  // label of the window whose web view sent it
  std::string origin;        // origin of the calling page, as the engine reports it
  double inner_width = 0;    // that window's inner size in physical pixels
  double inner_height = 0;
};

struct CommandReply {
  int status = 200;                            // 200 answered, 403 refused, 404 unknown
  std::string content_type = "application/json";
  std::string body;
};

using CommandHandler = std::function<CommandReply(const CommandCall&)>;

// A certificate the web engine accepts for one host although no authority
// signed it. Only development builds name one (the demo's local S3 server).
struct TrustedCertificate {
  std::string host;
  std::string pem;
};

class Application {
 public:
  virtual ~Application() = default;

  // Runs the event loop on the calling thread. on_ready runs once, inside the
  // loop, before any window exists. Returns when the last window has closed.
  virtual void run(const std::function<void(Application&)>& on_ready) = 0;

  // Opens a window and its web view, which starts loading the record's start
  // address. Throws WindowError.
  virtual void create_window(const WindowRecord& record) = 0;

  // Serving set up after the windows exist but before the loop runs again, so
  // no request can arrive unanswered.
  virtual void serve_assets(AssetHandler handler) = 0;
  virtual void serve_commands(CommandHandler handler) = 0;
};

}  // namespace pemtrix::platform
