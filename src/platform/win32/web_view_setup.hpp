#pragma once

// How a web view of the host is set up, as data: the requests the host
// answers itself and the engine settings it applies. "main" and every window
// a page opens get theirs from the same function, so a page-opened window
// cannot end up with the engine's defaults (and the host's own origins going
// to the network).

#include <string>
#include <vector>

#include "core/window_record.hpp"

namespace pemtrix::platform::win32 {

struct WebViewSetup {
  // Address patterns whose requests come to the host: the asset origin and
  // the command channel.
  std::vector<std::wstring> request_filters;
  bool zoom_shortcuts = false;
  bool developer_tools = false;
  // The engine's own acceptance of files dragged in from other programs. Its
  // windows belong to another process, so the host's drop target cannot
  // replace them: this setting is what keeps drops from the page, and a
  // window that cannot apply it must not open.
  bool engine_takes_external_drops = true;
  // The host's drop target on the window's own (same-process) windows.
  bool host_drop_target = false;
};

WebViewSetup web_view_setup(const WindowRecord& record);

// The record of the number-th window a page of the opener's window opens:
// the opener's engine and drop settings, a label of its own ("popup-1"), no
// start address (the engine navigates it) and not a window of the start.
WindowRecord page_opened_window_record(const WindowRecord& opener, unsigned number);

}  // namespace pemtrix::platform::win32
