// The host built without the WebView2 SDK: everything works up to the web
// view itself, which this build cannot make.

#include "platform/win32/web_window.hpp"

namespace pemtrix::platform::win32 {

std::unique_ptr<WebWindow> open_web_window(const WindowRecord& record, WebViewServices&) {
  throw WindowError("this pemtrix.exe was built without the WebView2 SDK, so it cannot show the window \"" +
                    record.label + "\"; build it with PEMTRIX_WEBVIEW2_SDK_DIR set (see README)");
}

}  // namespace pemtrix::platform::win32
