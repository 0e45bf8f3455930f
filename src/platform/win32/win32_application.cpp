// The Win32 platform: a message loop, windows with WebView2 web views, and
// the missing-runtime dialog when no runtime is installed.

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "platform/build_application.hpp"
#include "platform/win32/missing_runtime_dialog.hpp"
#include "windows/utf16_text.hpp"
#include "platform/win32/web_window.hpp"
#include "platform/win32/webview2_runtime.hpp"

namespace pemtrix::platform {

namespace win32 {
namespace {

// Posted to the main thread's own queue so on_ready runs inside the loop.
constexpr UINT kLoopReady = WM_APP + 1;

// Sharp text on high-DPI screens, per monitor. Looked up because it needs
// Windows 10 1703 or later; older systems scale the window as a bitmap.
void become_dpi_aware() {
  using SetAwareness = BOOL(WINAPI*)(HANDLE);
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  const auto set = user32 ? reinterpret_cast<SetAwareness>(reinterpret_cast<void*>(
                                GetProcAddress(user32, "SetProcessDpiAwarenessContext")))
                          : nullptr;
  if (set) set(reinterpret_cast<HANDLE>(-4));  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
}

// %LOCALAPPDATA%\<application identifier>: the standard place for a
// program's browsing data, kept between runs.
std::wstring data_folder_for(const std::string& identifier) {
  wchar_t* local = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local))) {
    folder = std::wstring(local) + L"\\" + windows::widen(identifier);
  }
  CoTaskMemFree(local);
  return folder;
}

class Win32Application final : public Application {
 public:
  explicit Win32Application(const AppContext& context) {
    // The web view and the drop target are COM objects of this thread.
    if (FAILED(OleInitialize(nullptr))) {
      throw BuildError("COM could not be started on the main thread");
    }
    become_dpi_aware();
    services_.data_folder = data_folder_for(context.config.identity.application_identifier);
    // Closing a window of the start ("main") ends the program; the windows
    // its pages opened are closed with the application, after the loop.
    services_.window_closed = [](const WindowRecord& record) {
      if (record.create_at_start) PostQuitMessage(0);
    };
    services_.adopt_window = [this](std::unique_ptr<WebWindow> window) { windows_.push_back(std::move(window)); };
  }

  ~Win32Application() override {
    windows_.clear();
    OleUninitialize();
  }

  void run(const std::function<void(Application&)>& on_ready) override {
    MSG message;
    // Makes the thread's queue, so the post below has somewhere to go.
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    PostThreadMessageW(GetCurrentThreadId(), kLoopReady, 0, 0);
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (!message.hwnd && message.message == kLoopReady) {
        on_ready(*this);
        if (start_windows_ == 0) break;  // no window asked to be created at start
        continue;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  void create_window(const WindowRecord& record) override {
    if (!installed_webview2_version()) {
      show_missing_runtime_dialog();
      throw WindowError("could not find the WebView2 Runtime");
    }
    windows_.push_back(open_web_window(record, services_));
    ++start_windows_;
  }

  void serve_assets(AssetHandler handler) override { services_.assets = std::move(handler); }
  void serve_commands(CommandHandler handler) override { services_.commands = std::move(handler); }

 private:
  WebViewServices services_;
  std::vector<std::unique_ptr<WebWindow>> windows_;
  int start_windows_ = 0;
};

}  // namespace
}  // namespace win32

std::unique_ptr<Application> build_application(const AppContext& context,
                                               const std::vector<TrustedCertificate>& trusted) {
  if (!trusted.empty()) {
    throw BuildError("the Windows host trusts no extra certificate; build it without PEMTRIX_DEV_CERT_PEM");
  }
  return std::make_unique<win32::Win32Application>(context);
}

}  // namespace pemtrix::platform
