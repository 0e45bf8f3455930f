#pragma once

// Native file-drop handling: the host's own drop target replaces the web
// view's, so files dragged in from other programs reach the host and the page
// sees no drag events from outside its window.

#include <gtk/gtk.h>

#include <string>

namespace pemtrix::platform::gtk {

// Call after the view is realised: WebKit sets its own target on realise.
void take_over_file_drops(GtkWidget* window, GtkWidget* view, const std::string& label);

}  // namespace pemtrix::platform::gtk
