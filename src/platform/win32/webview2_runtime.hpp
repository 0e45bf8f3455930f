#pragma once

// Whether the WebView2 runtime is installed, the way Microsoft documents the
// check: its EdgeUpdate client's "pv" (version) value, machine-wide or for
// this user, present and neither empty nor 0.0.0.0.

#include <optional>
#include <string>

namespace pemtrix::platform::win32 {

// The installed runtime's version, or nothing when no runtime is installed.
std::optional<std::wstring> installed_webview2_version();

}  // namespace pemtrix::platform::win32
