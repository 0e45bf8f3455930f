#pragma once

// Native file-drop handling: the host's own drop target replaces the web
// view's, so files dragged in from other programs reach the host and the page
// sees no drag events from outside its window.

#include "platform/gtk/window_state.hpp"

namespace pemtrix::platform::gtk {

// Call after the view is realised: WebKit sets its own target on realise.
// The handlers keep their state in `state`, which lives as long as the window.
void take_over_file_drops(WindowState& state);

}  // namespace pemtrix::platform::gtk
