// Windows with a WebView2 web view. Built only with the WebView2 SDK (its
// header and loader); everything here follows what the SDK's header
// declares, nothing is declared by hand. What can be decided without the SDK
// (the set-up of each web view, sizes, command keys, error texts, the drop
// target, the window's lifetime) lives in units of its own; this file wires
// them to the engine.

#include <windows.h>

#include <objbase.h>
#include <shlwapi.h>

#include <WebView2.h>

#include <memory>
#include <optional>
#include <string>

#include "core/command_address.hpp"
#include "core/settings.hpp"
#include "core/text_affix.hpp"
#include "platform/win32/com_object.hpp"
#include "platform/win32/drop_target.hpp"
#include "platform/win32/hresult_text.hpp"
#include "platform/win32/owned_window.hpp"
#include "platform/win32/web_view_setup.hpp"
#include "platform/win32/web_window.hpp"
#include "platform/win32/window_geometry.hpp"
#include "windows/system_error_text.hpp"
#include "windows/utf16_text.hpp"

namespace pemtrix::platform::win32 {

namespace {

using windows::narrow;
using windows::widen;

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
using NewWindowRequested =
    Callback<ICoreWebView2NewWindowRequestedEventHandler, IID_ICoreWebView2NewWindowRequestedEventHandler,
             ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*>;

std::wstring take_string(LPWSTR text) {
  std::wstring copy = text ? text : L"";
  CoTaskMemFree(text);
  return copy;
}

// How making a web view ended; shared with the engine's callbacks, which may
// outlive the window that asked.
struct Outcome {
  bool done = false;
  std::optional<std::string> failure;
};

// A window a page asked for, answered once its web view exists: the engine
// waits on the deferral and then shows the page in the view it is given.
struct PendingPageWindow {
  ComRef<ICoreWebView2NewWindowRequestedEventArgs> args;
  ComRef<ICoreWebView2Deferral> deferral;
};

// What the engine's callbacks hold instead of the window: emptied when the
// window goes, also when its constructor throws, so a late callback finds
// nothing to call.
template <typename Owner>
class LifeLine {
 public:
  explicit LifeLine(Owner* owner) : owner_(std::make_shared<Owner*>(owner)) {}
  ~LifeLine() { *owner_ = nullptr; }
  LifeLine(const LifeLine&) = delete;
  LifeLine& operator=(const LifeLine&) = delete;
  std::shared_ptr<Owner*> share() const { return owner_; }

 private:
  std::shared_ptr<Owner*> owner_;
};

class WebView2Window final : public WebWindow {
 public:
  // "main" and the other windows of the start: the loop runs until the web
  // view exists, so a failure is this window's failure and no request
  // arrives before serving is set up. Throws WindowError.
  WebView2Window(const WindowRecord& record, WebViewServices& services) : record_(record), services_(services) {
    make_window();
    auto outcome = std::make_shared<Outcome>();
    start_web_view(outcome, nullptr);
    MSG message;
    while (!outcome->done && GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (!outcome->done) throw WindowError("the application ended before the web view was made");
    if (outcome->failure) throw WindowError(*outcome->failure);
  }

  // A window a page opened: made without waiting, since the engine's event
  // must return first; the page gets its window when the web view exists,
  // and no window (window.open gives null) when it cannot be made.
  WebView2Window(const WindowRecord& record, WebViewServices& services, std::shared_ptr<PendingPageWindow> pending,
                 ICoreWebView2Environment* opener_environment)
      : record_(record), services_(services) {
    make_window();
    start_web_view(std::make_shared<Outcome>(), std::move(pending), opener_environment);
  }

  ~WebView2Window() override { close_web_view(); }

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

  // Made hidden where the system places it, then sized at the DPI of the
  // monitor it landed on (the system DPI may belong to another monitor).
  void make_window() {
    register_class();
    const std::wstring title = widen(record_.title);
    const HWND made = CreateWindowExW(0, kWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
    if (!made) {
      throw WindowError("the window \"" + record_.label +
                        "\" could not be made: " + windows::system_error_text(GetLastError()));
    }
    window_.own(made, this);
    fit_client_area(made, record_.width, record_.height);
    ShowWindow(made, SW_SHOWNORMAL);
    if (record_.takes_focus) SetForegroundWindow(made);
  }

  // Says how making the web view ended through outcome. A window the page
  // opened shares its opener's environment (the engine wants the new view
  // in the opener's profile); the first window starts one.
  void start_web_view(std::shared_ptr<Outcome> outcome, std::shared_ptr<PendingPageWindow> pending,
                      ICoreWebView2Environment* opener_environment = nullptr) {
    std::shared_ptr<WebView2Window*> alive = alive_.share();
    const auto fail = [alive, outcome, pending](const std::string& what) {
      outcome->done = true;
      outcome->failure = what;
      if (pending) {  // the page gets no window rather than the engine's own
        pending->args->put_Handled(TRUE);
        pending->deferral->Complete();
        OutputDebugStringA(("pemtrix: a window the page asked for could not be made: " + what + "\n").c_str());
        if (*alive) (*alive)->window_.reset();
      }
    };
    const auto make_controller = [alive, outcome, pending, fail](ICoreWebView2Environment* environment) {
      WebView2Window* self = *alive;
      if (!self) return;
      self->environment_.share(environment);
      ComRef<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> on_controller;
      *on_controller.put() = ControllerCreated::make(
          [alive, outcome, pending, fail](HRESULT made, ICoreWebView2Controller* controller) {
            WebView2Window* owner = *alive;
            if (!owner) return S_OK;
            if (FAILED(made)) {
              fail("the WebView2 web view could not be made: " + hresult_text(made));
              return S_OK;
            }
            std::optional<std::string> failure = owner->set_up(controller, pending != nullptr);
            if (!failure && pending) {  // the engine shows the page's document in this view
              const HRESULT given = pending->args->put_NewWindow(owner->view_.get());
              if (FAILED(given)) {
                failure = "the engine refused the window made for the page: " + hresult_text(given);
              } else {
                pending->deferral->Complete();
              }
            }
            if (failure) {
              owner->close_web_view();
              fail(*failure);
              return S_OK;
            }
            outcome->done = true;
            return S_OK;
          });
      const HRESULT asked = environment->CreateCoreWebView2Controller(self->window_.get(), on_controller.get());
      if (FAILED(asked)) fail("the WebView2 web view could not be asked for: " + hresult_text(asked));
    };
    if (opener_environment) {
      make_controller(opener_environment);
      return;
    }
    ComRef<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> on_environment;
    *on_environment.put() = EnvironmentCreated::make(
        [fail, make_controller](HRESULT result, ICoreWebView2Environment* environment) {
          if (FAILED(result)) {
            fail("the WebView2 environment could not be made: " + hresult_text(result));
          } else {
            make_controller(environment);
          }
          return S_OK;
        });
    const HRESULT started = CreateCoreWebView2EnvironmentWithOptions(
        nullptr, services_.data_folder.empty() ? nullptr : services_.data_folder.c_str(), nullptr,
        on_environment.get());
    if (FAILED(started)) fail("the WebView2 runtime could not be started: " + hresult_text(started));
  }

  // Applies the web view's set-up; says what failed, or nothing.
  std::optional<std::string> set_up(ICoreWebView2Controller* controller, bool opened_by_page) {
    const WebViewSetup setup = web_view_setup(record_);
    controller_.share(controller);
    HRESULT result = controller->get_CoreWebView2(view_.put());
    if (FAILED(result)) return "the web view of the controller is missing: " + hresult_text(result);

    ComRef<ICoreWebView2Settings> view_settings;
    result = view_->get_Settings(view_settings.put());
    if (FAILED(result)) return "the web view's settings cannot be read: " + hresult_text(result);
    view_settings->put_IsZoomControlEnabled(setup.zoom_shortcuts ? TRUE : FALSE);
    view_settings->put_AreDevToolsEnabled(setup.developer_tools ? TRUE : FALSE);

    // The engine's windows are another process's, which no drop target of
    // ours can replace: only the engine's own setting keeps files dragged in
    // from other programs away from the page, so without it no window opens.
    ComRef<ICoreWebView2Controller4> drops;
    result = controller->QueryInterface(IID_ICoreWebView2Controller4, reinterpret_cast<void**>(drops.put()));
    if (SUCCEEDED(result)) result = drops->put_AllowExternalDrop(setup.engine_takes_external_drops ? TRUE : FALSE);
    if (FAILED(result)) {
      return "the installed WebView2 runtime cannot keep dropped files from the page "
             "(AllowExternalDrop): " + hresult_text(result) + "; update the WebView2 Runtime";
    }

    for (const std::wstring& filter : setup.request_filters) {
      result = view_->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
      if (FAILED(result)) return "the web view will not hand over " + narrow(filter) + ": " + hresult_text(result);
    }
    std::shared_ptr<WebView2Window*> alive = alive_.share();
    ComRef<ICoreWebView2WebResourceRequestedEventHandler> on_request;
    *on_request.put() = ResourceRequested::make(
        [alive](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
          return *alive ? (*alive)->answer(args) : S_OK;
        });
    EventRegistrationToken token{};
    result = view_->add_WebResourceRequested(on_request.get(), &token);
    if (FAILED(result)) return "the web view's requests cannot be answered: " + hresult_text(result);

    // A window the page opens gets all of the above too, never the engine's
    // default window.
    ComRef<ICoreWebView2NewWindowRequestedEventHandler> on_new_window;
    *on_new_window.put() = NewWindowRequested::make(
        [alive](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
          return *alive ? (*alive)->open_page_window(args) : S_OK;
        });
    result = view_->add_NewWindowRequested(on_new_window.get(), &token);
    if (FAILED(result)) return "the web view's new windows cannot be taken over: " + hresult_text(result);

    fit_to_window();
    controller->put_IsVisible(TRUE);
    controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    if (setup.host_drop_target) drops_ = DropRegistration(window_.get(), record_.label);

    if (opened_by_page) return std::nullopt;  // the engine navigates it
    // No start address means the embedded page document.
    const std::wstring start = widen(record_.start_address.empty()
                                         ? std::string(settings::kHostAssetOrigin) + "/"
                                         : record_.start_address);
    result = view_->Navigate(start.c_str());
    return FAILED(result) ? std::optional<std::string>("the start address cannot be opened: " + hresult_text(result))
                          : std::nullopt;
  }

  HRESULT open_page_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
    auto pending = std::make_shared<PendingPageWindow>();
    pending->args.share(args);
    HRESULT result = args->GetDeferral(pending->deferral.put());
    if (FAILED(result) || !services_.adopt_window) {
      args->put_Handled(TRUE);
      if (pending->deferral) pending->deferral->Complete();
      return S_OK;
    }
    try {
      services_.adopt_window(std::make_unique<WebView2Window>(
          page_opened_window_record(record_, ++page_windows_opened_), services_, pending, environment_.get()));
    } catch (const std::exception& error) {
      OutputDebugStringA(("pemtrix: a window the page asked for could not be made: " + std::string(error.what()) +
                          "\n").c_str());
      args->put_Handled(TRUE);
      pending->deferral->Complete();
    }
    return S_OK;
  }

  HRESULT answer(ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComRef<ICoreWebView2WebResourceRequest> request;
    HRESULT result = args->get_Request(request.put());
    if (FAILED(result)) return result;
    LPWSTR raw = nullptr;
    request->get_Uri(&raw);
    const std::string address = narrow(take_string(raw));

    if (has_prefix(address, std::string(settings::kHostAssetOrigin) + "/") && services_.assets) {
      const AssetResponse asset = services_.assets(address);
      std::string headers = "Content-Type: " + asset.content_type;
      if (asset.content_security_policy) headers += "\r\nContent-Security-Policy: " + *asset.content_security_policy;
      return respond(args, asset.status, headers, asset.body);
    }
    if (has_prefix(address, std::string(settings::kHostIpcOrigin) + "/") && services_.commands) {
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
      GetClientRect(window_.get(), &inner);
      const CommandCall call{command_key_from_address(address, settings::kHostIpcOrigin).value_or(""),
                             record_.label, origin, static_cast<double>(inner.right - inner.left),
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
    GetClientRect(window_.get(), &inner);
    controller_->put_Bounds(inner);
  }

  // The drop target first (OLE must let go of it while the windows exist),
  // then the engine.
  void close_web_view() {
    drops_.revoke();
    if (controller_) controller_->Close();
    view_.reset();
    controller_.reset();
  }

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = OwnedWindow::owner_of<WebView2Window>(window);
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
                                         GetDpiForWindow(window), WS_OVERLAPPEDWINDOW);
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
      case WM_DESTROY: {
        close_web_view();
        window_.forget();
        if (services_.window_closed) services_.window_closed(record_);
        return 0;
      }
      default:
        break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  WindowRecord record_;
  WebViewServices& services_;
  LifeLine<WebView2Window> alive_{this};
  unsigned page_windows_opened_ = 0;
  ComRef<ICoreWebView2Environment> environment_;
  ComRef<ICoreWebView2Controller> controller_;
  ComRef<ICoreWebView2> view_;
  DropRegistration drops_;
  // Last, so it goes first: the window is destroyed (and its user data
  // cleared) before the engine objects above are released, also when a
  // constructor throws.
  OwnedWindow window_;
};

}  // namespace

std::unique_ptr<WebWindow> open_web_window(const WindowRecord& record, WebViewServices& services) {
  return std::make_unique<WebView2Window>(record, services);
}

}  // namespace pemtrix::platform::win32
