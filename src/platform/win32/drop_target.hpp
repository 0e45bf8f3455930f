#pragma once

// Native file-drop handling on Windows: the host's own OLE drop target on the
// window and the web view's child windows, in place of the engine's, so a
// drag from another program reaches the host and the page sees none of it.

#include <windows.h>

#include <string>
#include <vector>

namespace pemtrix::platform::win32 {

// The host's target on a window and on every child window of this process
// it has when made; revoked from each when this goes, which must be before
// the windows do (OLE holds the target until it is revoked).
class DropRegistration {
 public:
  DropRegistration() = default;
  DropRegistration(HWND window, const std::string& label);
  ~DropRegistration() { revoke(); }
  DropRegistration(const DropRegistration&) = delete;
  DropRegistration& operator=(const DropRegistration&) = delete;
  DropRegistration(DropRegistration&& other) noexcept : windows_(std::move(other.windows_)) {
    other.windows_.clear();
  }
  DropRegistration& operator=(DropRegistration&& other) noexcept;

  void revoke();
  const std::vector<HWND>& windows() const { return windows_; }

 private:
  std::vector<HWND> windows_;  // those that took the target
};

}  // namespace pemtrix::platform::win32
