#pragma once

// A window that points back at the object that owns it (its user data), and
// is destroyed with that object: the user data is cleared first, so no
// message that the destruction sends reaches an object that is going away.
// Made as a member before any step that can throw, it also goes when the
// owner's construction fails, where the owner's destructor never runs.

#include <windows.h>

namespace pemtrix::platform::win32 {

class OwnedWindow {
 public:
  OwnedWindow() = default;
  ~OwnedWindow() { reset(); }
  OwnedWindow(const OwnedWindow&) = delete;
  OwnedWindow& operator=(const OwnedWindow&) = delete;

  // Takes a window made with the owner as its creation parameter.
  void own(HWND window, void* owner) {
    reset();
    window_ = window;
    if (window_) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
  }
  // The window went by itself (WM_DESTROY): forget it without destroying.
  void forget() {
    if (window_) SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    window_ = nullptr;
  }
  void reset() {
    const HWND window = window_;
    forget();
    if (window) DestroyWindow(window);
  }

  HWND get() const { return window_; }
  explicit operator bool() const { return window_ != nullptr; }

  // The owner of a window, as its window procedure sees it; null before
  // own() and after forget().
  template <typename Owner>
  static Owner* owner_of(HWND window) {
    return reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  }

 private:
  HWND window_ = nullptr;
};

}  // namespace pemtrix::platform::win32
