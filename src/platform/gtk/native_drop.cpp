/*
 * Moves file-drop handling from the web view to its top-level window and logs drags and drops per
 * window. Each handler gets the window's WindowState. Its drag_inside flag makes the entry log
 * appear once per entry and is cleared on leave.
 */
#include "platform/gtk/native_drop.hpp"

#include <string>

namespace pemtrix::platform::gtk {

namespace {

gboolean on_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  // drag-motion fires again and again while the pointer moves; the flag limits the log to the
  // first event.
  if (!state->drag_inside) {
    state->drag_inside = true;
    g_debug("drag entered window '%s' at (%d, %d)", state->label.c_str(), x, y);
  }
  return FALSE;  // GTK_DEST_DEFAULT_MOTION answers the source
}

void on_leave(GtkWidget*, GdkDragContext*, guint, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  state->drag_inside = false;
  g_debug("drag left window '%s'", state->label.c_str());
}

// The host takes the drop; nothing in it consumes dropped files yet, so the
// drop is only reported.
void on_data(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData* data, guint, guint,
             gpointer window) {
  gchar** uris = gtk_selection_data_get_uris(data);
  std::string paths;
  for (gchar** uri = uris; uri && *uri; ++uri) {
    gchar* path = g_filename_from_uri(*uri, nullptr, nullptr);
    if (!paths.empty()) paths += ", ";
    paths += path ? path : *uri;
    g_free(path);
  }
  g_strfreev(uris);
  g_debug("file drop on window '%s' at (%d, %d): %s",
          static_cast<WindowState*>(window)->label.c_str(), x, y, paths.c_str());
}

}  // namespace

void take_over_file_drops(WindowState& state) {
  static GtkTargetEntry uri_list = {const_cast<gchar*>("text/uri-list"), 0, 0};
  GtkWidget* window = GTK_WIDGET(state.window);
  // The view's own target is removed so that drops land on the window's target instead.
  gtk_drag_dest_unset(GTK_WIDGET(state.view));
  gtk_drag_dest_set(window, GTK_DEST_DEFAULT_ALL, &uri_list, 1, GDK_ACTION_COPY);
  g_signal_connect(window, "drag-motion", G_CALLBACK(on_motion), &state);
  g_signal_connect(window, "drag-leave", G_CALLBACK(on_leave), &state);
  g_signal_connect(window, "drag-data-received", G_CALLBACK(on_data), &state);
}

}  // namespace pemtrix::platform::gtk
