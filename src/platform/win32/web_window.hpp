#pragma once

// The main window and its WebView2 web view, behind one function, so the
// rest of the Win32 platform builds with or without the WebView2 SDK
// (webview2_window.cpp with it, no_web_view.cpp without).

#include <functional>
#include <memory>
#include <string>

#include "core/window_record.hpp"
#include "platform/platform.hpp"

namespace pemtrix::platform::win32 {

// What every web window shares with the application. The handlers are set
// after the windows are created but before the loop runs again, so before
// any request of the web view can arrive.
class WebWindow;

struct WebViewServices {
  AssetHandler assets;
  CommandHandler commands;
  std::wstring data_folder;  // the web view's browsing data
  // Once per window, after it is gone, with the record it was opened from.
  std::function<void(const WindowRecord&)> window_closed;
  // Takes a window a page opened; the application owns it from then on and
  // closes it with the others when "main" goes.
  std::function<void(std::unique_ptr<WebWindow>)> adopt_window;
};

class WebWindow {
 public:
  virtual ~WebWindow() = default;
};

// Creates and shows the window and starts its web view, which loads the
// record's start address. Throws WindowError.
std::unique_ptr<WebWindow> open_web_window(const WindowRecord& record, WebViewServices& services);

}  // namespace pemtrix::platform::win32
