#pragma once

// What the host keeps for one of its windows, in one place: the window set
// owns it, and every signal handler of the window and its web view gets it
// as its data.

#include <webkit2/webkit2.h>

#include <string>

namespace pemtrix::platform::gtk {

class WindowSet;

struct WindowState {
  WindowSet* set;
  std::string label;
  GtkWindow* window;
  WebKitWebView* view;
  bool from_record;          // a configured window, not one a page opened
  bool load_failed = false;  // load-finished follows a failed load too
  bool drag_inside = false;  // a drag from another program is over the window
};

}  // namespace pemtrix::platform::gtk
