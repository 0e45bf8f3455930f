// The main window and its WebView2 web view. Built only with the WebView2
// SDK (its header and loader); everything here follows what the SDK's header
// declares, nothing is declared by hand.

#include <windows.h>

#include <objbase.h>
#include <shlwapi.h>

#include <WebView2.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/settings.hpp"
#include "platform/win32/com_object.hpp"
#include "platform/win32/drop_target.hpp"
#include "platform/win32/system_error_text.hpp"
#include "platform/win32/utf16.hpp"
#include "platform/win32/web_window.hpp"

namespace pemtrix::platform::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"pemtrix";

using EnvironmentCreated =
    Callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
             IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
             ICoreWebView2Environment*>;
using ControllerCreated =
    Callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
             IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
             ICoreWebView2Controller*>;
using ResourceRequested =
    Callback<ICoreWebView2WebResourceRequestedEventHandler, IID_ICoreWebView2WebResourceRequestedEventHandler,
             ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs*>;

std::wstring take_string(LPWSTR text) {
  std::wstring copy = text ? text : L"";
  CoTaskMemFree(text);
  return copy;
}

std::string hresult_text(HRESULT result) {
  return system_error_text(static_cast<DWORD>(result));
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// "http://ipc.localhost/plugin%3Awindow%7Cinner_size" -> "plugin:window|inner_size".
std::string command_key(const std::wstring& address) {
  const std::wstring origin = widen(settings::kHostIpcOrigin) + L"/";
  std::wstring path = address.substr(origin.size());
  path = path.substr(0, path.find_first_of(L"?#"));
  if (path.empty()) return {};
  UrlUnescapeW(path.data(), nullptr, nullptr, URL_UNESCAPE_INPLACE);
  return narrow(path.c_str());
}

UINT window_dpi(HWND window) { return window ? GetDpiForWindow(window) : GetDpiForSystem(); }

// The outer size that gives an inner size in logical pixels at this DPI.
SIZE outer_size(double width, double height, UINT dpi) {
  RECT box{0, 0, static_cast<LONG>(std::lround(width * dpi / 96.0)),
           static_cast<LONG>(std::lround(height * dpi / 96.0))};
  AdjustWindowRectExForDpi(&box, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi);
  return {box.right - box.left, box.bottom - box.top};
}

class WebView2Window final : public WebWindow {
 public:
  WebView2Window(const WindowRecord& record, WebViewServices& services)
      : record_(record), services_(services) {
    register_class();
    const SIZE size = outer_size(record.width, record.height, GetDpiForSystem());
    const std::wstring title = widen(record.title);
    window_ = CreateWindowExW(0, kWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                              CW_USEDEFAULT, size.cx, size.cy, nullptr, nullptr,
                              GetModuleHandleW(nullptr), this);
    if (!window_) throw WindowError("the window could not be made: " + system_error_text(GetLastError()));
    ShowWindow(window_, SW_SHOWNORMAL);
    SetForegroundWindow(window_);
    start_web_view();
  }

  ~WebView2Window() override {
    if (window_) DestroyWindow(window_);
  }

 private:
  static void register_class() {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = &WebView2Window::window_procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.hIcon = LoadIconW(type.hInstance, MAKEINTRESOURCEW(32512));
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    type.lpszClassName = kWindowClass;
    RegisterClassExW(&type);  // fails harmlessly when already registered
  }

  // The controller comes back asynchronously; the loop runs until it does, so
  // a failure is this window's failure and no request arrives before serving
  // is set up.
  void start_web_view() {
    // Shared with the handlers, which may outlive this call if the loop ends.
    auto outcome = std::make_shared<HRESULT>(E_PENDING);
    ComRef<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> on_environment;
    *on_environment.put() = EnvironmentCreated::make(
        [this, outcome](HRESULT result, ICoreWebView2Environment* environment) {
          if (FAILED(result)) {
            *outcome = result;
            return S_OK;
          }
          environment_.share(environment);
          ComRef<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> on_controller;
          *on_controller.put() = ControllerCreated::make(
              [this, outcome](HRESULT made, ICoreWebView2Controller* controller) {
                *outcome = SUCCEEDED(made) ? set_up(controller) : made;
                return S_OK;
              });
          const HRESULT asked = environment->CreateCoreWebView2Controller(window_, on_controller.get());
          if (FAILED(asked)) *outcome = asked;
          return S_OK;
        });
    const HRESULT started = CreateCoreWebView2EnvironmentWithOptions(
        nullptr, services_.data_folder.empty() ? nullptr : services_.data_folder.c_str(), nullptr,
        on_environment.get());
    if (FAILED(started)) *outcome = started;
    MSG message;
    while (*outcome == E_PENDING && GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (*outcome == E_PENDING) throw WindowError("the application ended before the web view was made");
    if (FAILED(*outcome)) {
      throw WindowError("the WebView2 web view could not be made: " + hresult_text(*outcome));
    }
  }

  HRESULT set_up(ICoreWebView2Controller* controller) {
    controller_.share(controller);
    HRESULT result = controller->get_CoreWebView2(view_.put());
    if (FAILED(result)) return result;

    ComRef<ICoreWebView2Settings> view_settings;
    if (SUCCEEDED(view_->get_Settings(view_settings.put()))) {
      view_settings->put_IsZoomControlEnabled(FALSE);  // the keyboard zoom shortcuts leave the page alone
      view_settings->put_AreDevToolsEnabled(FALSE);
    }
    // The host's drop target takes drags from other programs; the page sees none.
    ComRef<ICoreWebView2Controller4> drops;
    if (SUCCEEDED(controller->QueryInterface(IID_ICoreWebView2Controller4,
                                             reinterpret_cast<void**>(drops.put())))) {
      drops->put_AllowExternalDrop(FALSE);
    }

    const std::wstring asset_filter = widen(settings::kHostAssetOrigin) + L"/*";
    const std::wstring command_filter = widen(settings::kHostIpcOrigin) + L"/*";
    view_->AddWebResourceRequestedFilter(asset_filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    view_->AddWebResourceRequestedFilter(command_filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    ComRef<ICoreWebView2WebResourceRequestedEventHandler> on_request;
    *on_request.put() = ResourceRequested::make(
        [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) { return answer(args); });
    EventRegistrationToken token{};
    view_->add_WebResourceRequested(on_request.get(), &token);

    fit_to_window();
    controller->put_IsVisible(TRUE);
    controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    take_over_file_drops(window_, record_.label);
    // No start address means the embedded page document.
    const std::wstring start = widen(record_.start_address.empty()
                                         ? std::string(settings::kHostAssetOrigin) + "/"
                                         : record_.start_address);
    return view_->Navigate(start.c_str());
  }

  HRESULT answer(ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComRef<ICoreWebView2WebResourceRequest> request;
    HRESULT result = args->get_Request(request.put());
    if (FAILED(result)) return result;
    LPWSTR raw = nullptr;
    request->get_Uri(&raw);
    const std::wstring address = take_string(raw);
    const std::string address_text = narrow(address);

    if (starts_with(address_text, std::string(settings::kHostAssetOrigin) + "/") && services_.assets) {
      const AssetResponse asset = services_.assets(address_text);
      std::string headers = "Content-Type: " + asset.content_type;
      if (asset.content_security_policy) headers += "\r\nContent-Security-Policy: " + *asset.content_security_policy;
      return respond(args, asset.status, headers, asset.body);
    }
    if (starts_with(address_text, std::string(settings::kHostIpcOrigin) + "/") && services_.commands) {
      ComRef<ICoreWebView2HttpRequestHeaders> request_headers;
      LPWSTR origin_raw = nullptr;
      if (SUCCEEDED(request->get_Headers(request_headers.put()))) request_headers->GetHeader(L"Origin", &origin_raw);
      const std::string origin = narrow(take_string(origin_raw));
      LPWSTR method_raw = nullptr;
      request->get_Method(&method_raw);
      const std::wstring method = take_string(method_raw);

      std::string headers = "Content-Type: application/json";
      if (!origin.empty()) {
        headers += "\r\nAccess-Control-Allow-Origin: " + origin +
                   "\r\nAccess-Control-Allow-Methods: GET, POST\r\nAccess-Control-Allow-Headers: Content-Type"
                   "\r\nVary: Origin";
      }
      if (method == L"OPTIONS") return respond(args, 204, headers, {});  // the real request is checked
      RECT inner{};
      GetClientRect(window_, &inner);
      const CommandCall call{command_key(address), record_.label, origin,
                             static_cast<double>(inner.right - inner.left),
                             static_cast<double>(inner.bottom - inner.top)};
      const CommandReply reply = services_.commands(call);
      return respond(args, reply.status, headers, reply.body);
    }
    return S_OK;  // not ours: the engine goes on as usual
  }

  HRESULT respond(ICoreWebView2WebResourceRequestedEventArgs* args, int status, const std::string& headers,
                  const std::string& body) {
    ComRef<IStream> content;
    *content.put() = SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size()));
    ComRef<ICoreWebView2WebResourceResponse> response;
    const std::wstring wide_headers = widen(headers);
    const HRESULT made = environment_->CreateWebResourceResponse(
        content.get(), status, status == 200 ? L"OK" : L"", wide_headers.c_str(), response.put());
    return FAILED(made) ? made : args->put_Response(response.get());
  }

  void fit_to_window() {
    if (!controller_) return;
    RECT inner{};
    GetClientRect(window_, &inner);
    controller_->put_Bounds(inner);
  }

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* self = reinterpret_cast<WebView2Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return self ? self->handle(window, message, wparam, lparam) : DefWindowProcW(window, message, wparam, lparam);
  }

  LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_SIZE:
        fit_to_window();
        break;
      case WM_GETMINMAXINFO: {
        // The smallest inner size, at the window's own scale; no largest.
        const SIZE smallest = outer_size(record_.min_width.value_or(0), record_.min_height.value_or(0),
                                         window_dpi(window));
        auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
        limits->ptMinTrackSize = {smallest.cx, smallest.cy};
        return 0;
      }
      case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
      }
      case WM_ACTIVATE:
        if (LOWORD(wparam) != WA_INACTIVE && controller_) {
          controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
        }
        break;
      case WM_DESTROY:
        if (controller_) controller_->Close();
        view_.reset();
        controller_.reset();
        window_ = nullptr;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        if (services_.window_closed) services_.window_closed();
        return 0;
      default:
        break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  WindowRecord record_;
  WebViewServices& services_;
  HWND window_ = nullptr;
  ComRef<ICoreWebView2Environment> environment_;
  ComRef<ICoreWebView2Controller> controller_;
  ComRef<ICoreWebView2> view_;
};

}  // namespace

std::unique_ptr<WebWindow> open_web_window(const WindowRecord& record, WebViewServices& services) {
  return std::make_unique<WebView2Window>(record, services);
}

}  // namespace pemtrix::platform::win32
