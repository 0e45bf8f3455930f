#pragma once

// Applies a window record's options to a GtkWindow and its web view. Options
// GTK has no word for (shadow, redirection bitmap, scroll bar style, window
// effects, ...) stay at the system's choice, as the record leaves them.

#include <webkit2/webkit2.h>

#include "core/window_record.hpp"

namespace pemtrix::platform::gtk {

void apply_window_options(GtkWindow* window, const WindowRecord& record);
void apply_view_options(WebKitWebView* view, const WindowRecord& record);

}  // namespace pemtrix::platform::gtk
