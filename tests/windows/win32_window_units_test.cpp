// The parts of the WebView2 window that need no web view, under wine:
// error texts, sizes at a DPI, the set-up every web view gets, the window's
// lifetime against its owner, and the drop target's revocation. Message-only
// windows stand in for real ones, which wine cannot make without a display.

#include <gtest/gtest.h>

#include <windows.h>

#include <ole2.h>

#include <stdexcept>
#include <string>

#include "core/window_record.hpp"
#include "platform/win32/drop_target.hpp"
#include "platform/win32/hresult_text.hpp"
#include "platform/win32/owned_window.hpp"
#include "platform/win32/web_view_setup.hpp"
#include "platform/win32/window_geometry.hpp"

namespace pemtrix::platform::win32 {
namespace {

// Unregistering first lets each call register the class with its own procedure; on the first call
// there is nothing to unregister. HWND_MESSAGE makes the window message-only, so no display is
// needed.
HWND message_window(WNDPROC procedure = DefWindowProcW) {
  static const wchar_t kClass[] = L"pemtrix-test-window";
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = procedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = kClass;
  UnregisterClassW(kClass, type.hInstance);
  RegisterClassExW(&type);
  return CreateWindowExW(0, kClass, L"test", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, HWND_MESSAGE, nullptr,
                         type.hInstance, nullptr);
}

TEST(HResultText, IsHexWithTheSystemsWordsWhenItHasAny) {
  const std::string denied = hresult_text(E_ACCESSDENIED);
  // E_ACCESSDENIED is 0x80070005, and the system has words for it, so they follow the hex code in
  // parentheses.
  EXPECT_EQ(denied.substr(0, 12), "0x80070005 (") << denied;
  EXPECT_EQ(denied.back(), ')');
  // The system has no text for this code, so only the hex code is left.
  EXPECT_EQ(hresult_text(static_cast<HRESULT>(0x8BADF00DL)), "0x8BADF00D");
  // Only the prefix is checked, so the test passes whether or not the system has text for E_FAIL.
  EXPECT_EQ(hresult_text(static_cast<HRESULT>(0x80004005L)).substr(0, 10), "0x80004005");  // E_FAIL
}

TEST(WindowGeometry, TheClientAreaScalesWithTheDpiAndTheFrameIsAdded) {
  // The frame is measured as a zero client area and subtracted. At 144 DPI a 1200 by 800 client
  // area must become 1800 by 1200.
  for (const UINT dpi : {96u, 120u, 144u, 192u}) {
    const SIZE frame = outer_size(0, 0, dpi, WS_OVERLAPPEDWINDOW);
    const SIZE size = outer_size(1200, 800, dpi, WS_OVERLAPPEDWINDOW);
    EXPECT_EQ(size.cx - frame.cx, static_cast<LONG>(1200 * dpi / 96)) << dpi;
    EXPECT_EQ(size.cy - frame.cy, static_cast<LONG>(800 * dpi / 96)) << dpi;
    EXPECT_GT(frame.cy, 0) << "a caption bar at " << dpi;
  }
  // The window's own style decides the frame.
  EXPECT_EQ(outer_size(640, 480, 96, WS_POPUP).cx, 640);
}

TEST(WindowGeometry, FitsTheClientAreaAtTheWindowsOwnDpi) {
  const HWND window = message_window();
  ASSERT_NE(window, nullptr);
  fit_client_area(window, 640, 480);
  RECT outer{};
  GetWindowRect(window, &outer);
  // The window was created with WS_OVERLAPPEDWINDOW, so the same style and its own DPI give the
  // expected size.
  const SIZE expected = outer_size(640, 480, GetDpiForWindow(window), WS_OVERLAPPEDWINDOW);
  EXPECT_EQ(outer.right - outer.left, expected.cx);
  EXPECT_EQ(outer.bottom - outer.top, expected.cy);
  DestroyWindow(window);
}

TEST(WebViewSetup, MainAndThePagesWindowsGetTheSameFiltersAndDropRules) {
  const WindowRecord main = main_window_record();
  const WebViewSetup setup = web_view_setup(main);
  EXPECT_EQ(setup.request_filters,
            (std::vector<std::wstring>{L"http://pemtrix.localhost/*", L"http://ipc.localhost/*"}));
  EXPECT_FALSE(setup.zoom_shortcuts);
  EXPECT_FALSE(setup.developer_tools) << "the record does not ask for them";
  EXPECT_FALSE(setup.engine_takes_external_drops);
  EXPECT_TRUE(setup.host_drop_target);

  // The number 2 becomes the label's suffix, "popup-2".
  const WindowRecord opened = page_opened_window_record(main, 2);
  EXPECT_EQ(opened.label, "popup-2");
  EXPECT_TRUE(opened.start_address.empty()) << "the engine navigates it";
  EXPECT_FALSE(opened.create_at_start) << "closing it does not end the program";
  EXPECT_TRUE(main.create_at_start) << "closing main does";
  const WebViewSetup opened_setup = web_view_setup(opened);
  EXPECT_EQ(opened_setup.request_filters, setup.request_filters);
  EXPECT_EQ(opened_setup.engine_takes_external_drops, setup.engine_takes_external_drops);
  EXPECT_EQ(opened_setup.host_drop_target, setup.host_drop_target);
  EXPECT_EQ(opened_setup.developer_tools, setup.developer_tools);
}

TEST(WebViewSetup, FollowsTheRecord) {
  WindowRecord record = main_window_record();
  record.developer_tools = true;
  record.keyboard_zoom = true;
  // Turning native drop off hands external drops to the engine and drops the host's target, so
  // both fields flip together.
  record.native_file_drop = false;
  const WebViewSetup setup = web_view_setup(record);
  EXPECT_TRUE(setup.developer_tools);
  EXPECT_TRUE(setup.zoom_shortcuts);
  EXPECT_TRUE(setup.engine_takes_external_drops);
  EXPECT_FALSE(setup.host_drop_target);
  record.developer_tools = false;
  EXPECT_FALSE(web_view_setup(record).developer_tools);
  // A window opened by the page follows the record it came from, here with native drop off.
  EXPECT_TRUE(web_view_setup(page_opened_window_record(record, 1)).engine_takes_external_drops);
}

// An owner whose window reports every message that reaches it after the
// owner began to go.
struct Owner {
  static inline bool going = false;
  static inline int late_messages = 0;

  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // A message counts only while the window still reports this owner and the owner's destructor
    // has begun.
    if (OwnedWindow::owner_of<Owner>(window) != nullptr && going) ++late_messages;
    return DefWindowProcW(window, message, wparam, lparam);
  }

  explicit Owner(bool fail_after_window) {
    // If the constructor throws below, the fully built window member is still destroyed, which the
    // throwing test relies on.
    window.own(message_window(&Owner::procedure), this);
    if (fail_after_window) throw std::runtime_error("set-up failed");
  }
  // The body runs before the member window is destroyed, so any message the window's destruction
  // delivers while the owner is still attached is counted.
  ~Owner() { going = true; }

  OwnedWindow window;
};

TEST(OwnedWindow, GoesWithItsOwnerAndNoMessageReachesAnOwnerThatIsGoing) {
  Owner::going = false;
  Owner::late_messages = 0;
  HWND handle = nullptr;
  {
    Owner owner(false);
    handle = owner.window.get();
    ASSERT_TRUE(IsWindow(handle));
    EXPECT_EQ(OwnedWindow::owner_of<Owner>(handle), &owner);
  }
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_EQ(Owner::late_messages, 0);
}

TEST(OwnedWindow, GoesWhenTheOwnersSetUpThrows) {
  // Counting the handle found before makes the check hold even when another window of the class is
  // already there.
  const HWND before = FindWindowExW(HWND_MESSAGE, nullptr, L"pemtrix-test-window", nullptr);
  EXPECT_THROW(Owner(true), std::runtime_error);
  EXPECT_EQ(FindWindowExW(HWND_MESSAGE, nullptr, L"pemtrix-test-window", nullptr), before)
      << "the window of the failed owner is still there";
}

TEST(DropRegistration, TakesTheWindowAndGivesItBackWhenItGoes) {
  // OLE must be initialized for drop targets to be registered and revoked.
  ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
  const HWND window = message_window();
  ASSERT_NE(window, nullptr);
  {
    const DropRegistration registration(window, "main");
    EXPECT_EQ(registration.windows(), std::vector<HWND>{window});
    // Revoking succeeds only if a target was registered, and it removes that target here while the
    // registration still exists.
    EXPECT_EQ(RevokeDragDrop(window), S_OK) << "the host's target was registered";
  }
  {
    DropRegistration registration(window, "main");
    DropRegistration moved = std::move(registration);
    // The moved-from registration holds no windows, so only moved revokes the target when the
    // scope ends.
    EXPECT_TRUE(registration.windows().empty());
  }
  EXPECT_EQ(RevokeDragDrop(window), DRAGDROP_E_NOTREGISTERED) << "the target outlived its registration";
  DestroyWindow(window);
  OleUninitialize();
}

}  // namespace
}  // namespace pemtrix::platform::win32
