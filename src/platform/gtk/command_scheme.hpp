#pragma once

// The command channel on WebKitGTK: the "ipc" custom scheme (ipc://localhost/
// followed by the percent-encoded command key). A custom-scheme request names
// the web view that sent it, so the host, not the page, says which window is
// calling; the engine's Origin header says which page.

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>

#include "platform/platform.hpp"

namespace pemtrix::platform::gtk {

inline constexpr const char* kCommandScheme = "ipc";

struct CallingWindow {
  std::string label;
  double inner_width = 0;
  double inner_height = 0;
};

// Finds the window of a web view; nullopt for a view the host does not know.
using WindowLookup = std::function<std::optional<CallingWindow>(WebKitWebView*)>;

class CommandScheme {
 public:
  explicit CommandScheme(WindowLookup lookup) : lookup_(std::move(lookup)) {}
  CommandScheme(const CommandScheme&) = delete;
  CommandScheme& operator=(const CommandScheme&) = delete;

  // Takes the scheme's requests on this engine context.
  void register_on(WebKitWebContext* context);

  // Until a handler is set, every command is refused.
  void set_handler(CommandHandler handler) { handler_ = std::move(handler); }

 private:
  static void on_request(WebKitURISchemeRequest* request, gpointer self);
  void answer(WebKitURISchemeRequest* request);

  WindowLookup lookup_;
  CommandHandler handler_;
};

}  // namespace pemtrix::platform::gtk
