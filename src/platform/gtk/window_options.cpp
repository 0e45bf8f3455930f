/*
 * Turns a WindowRecord into GTK window settings and WebKit view settings, rounding logical sizes
 * to whole pixels. Size limits go to GTK as geometry hints only when the record sets a minimum or
 * a maximum.
 */
#include "platform/gtk/window_options.hpp"

namespace pemtrix::platform::gtk {

namespace {

// Rounds half up for non-negative values: 799.5 gives 800 and 799.4 gives 799.
int pixels(double logical) { return static_cast<int>(logical + 0.5); }

void apply_size_limits(GtkWindow* window, const WindowRecord& record) {
  GdkGeometry limits{};
  int hints = 0;
  if (record.min_width || record.min_height) {
    // A side with no minimum gets 0, so only the named side is limited.
    limits.min_width = pixels(record.min_width.value_or(0));
    limits.min_height = pixels(record.min_height.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (record.max_width || record.max_height) {
    // A side with no maximum becomes G_MAXSHORT, which leaves that side practically unbounded.
    limits.max_width = record.max_width ? pixels(*record.max_width) : G_MAXSHORT;
    limits.max_height = record.max_height ? pixels(*record.max_height) : G_MAXSHORT;
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints != 0) {
    gtk_window_set_geometry_hints(window, nullptr, &limits, static_cast<GdkWindowHints>(hints));
  }
}

}  // namespace

void apply_window_options(GtkWindow* window, const WindowRecord& record) {
  gtk_window_set_title(window, record.title.c_str());
  gtk_window_set_default_size(window, pixels(record.width), pixels(record.height));
  apply_size_limits(window, record);
  // The position is set only when both coordinates are given; one alone is ignored.
  if (record.x && record.y) gtk_window_move(window, pixels(*record.x), pixels(*record.y));
  if (record.centred) gtk_window_set_position(window, GTK_WIN_POS_CENTER);

  gtk_window_set_resizable(window, record.resizable);
  gtk_window_set_deletable(window, record.closable);
  gtk_window_set_decorated(window, record.decorations);
  gtk_window_set_accept_focus(window, record.focusable);
  gtk_window_set_focus_on_map(window, record.takes_focus);
  gtk_window_set_keep_above(window, record.always_on_top);
  gtk_window_set_keep_below(window, record.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window, record.hidden_from_taskbar);
  // These are applied before the window is shown; GTK keeps the requested states and applies them
  // when the window is mapped.
  if (record.on_all_workspaces) gtk_window_stick(window);
  if (record.maximised) gtk_window_maximize(window);
  if (record.full_screen) gtk_window_fullscreen(window);
}

void apply_view_options(WebKitWebView* view, const WindowRecord& record) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  // JavaScript is turned on whatever the record says; developer extras and the user agent change
  // only when the record sets them.
  webkit_settings_set_enable_javascript(settings, TRUE);
  // The record's keyboard zoom is not read: WebKitGTK binds no zoom keys of
  // its own, which is the host's setting (off). A record turning it on would
  // need key bindings this layer does not add.
  if (record.developer_tools) webkit_settings_set_enable_developer_extras(settings, *record.developer_tools);
  if (record.user_agent) webkit_settings_set_user_agent(settings, record.user_agent->c_str());
}

}  // namespace pemtrix::platform::gtk
