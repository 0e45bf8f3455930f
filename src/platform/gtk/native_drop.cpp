#include "platform/gtk/native_drop.hpp"

#include <string>

namespace pemtrix::platform::gtk {

namespace {

const char* label_of(GtkWidget* window) {
  return static_cast<const char*>(g_object_get_data(G_OBJECT(window), "pemtrix-label"));
}

gboolean on_motion(GtkWidget* window, GdkDragContext*, gint x, gint y, guint, gpointer) {
  if (!g_object_get_data(G_OBJECT(window), "pemtrix-drag-inside")) {
    g_object_set_data(G_OBJECT(window), "pemtrix-drag-inside", GINT_TO_POINTER(1));
    g_debug("drag entered window '%s' at (%d, %d)", label_of(window), x, y);
  }
  return FALSE;  // GTK_DEST_DEFAULT_MOTION answers the source
}

void on_leave(GtkWidget* window, GdkDragContext*, guint, gpointer) {
  g_object_set_data(G_OBJECT(window), "pemtrix-drag-inside", nullptr);
  g_debug("drag left window '%s'", label_of(window));
}

// The host takes the drop; nothing in it consumes dropped files yet, so the
// drop is only reported.
void on_data(GtkWidget* window, GdkDragContext*, gint x, gint y, GtkSelectionData* data, guint,
             guint, gpointer) {
  gchar** uris = gtk_selection_data_get_uris(data);
  std::string paths;
  for (gchar** uri = uris; uri && *uri; ++uri) {
    gchar* path = g_filename_from_uri(*uri, nullptr, nullptr);
    if (!paths.empty()) paths += ", ";
    paths += path ? path : *uri;
    g_free(path);
  }
  g_strfreev(uris);
  g_debug("file drop on window '%s' at (%d, %d): %s", label_of(window), x, y, paths.c_str());
}

}  // namespace

void take_over_file_drops(GtkWidget* window, GtkWidget* view, const std::string& label) {
  static GtkTargetEntry uri_list = {const_cast<gchar*>("text/uri-list"), 0, 0};
  g_object_set_data_full(G_OBJECT(window), "pemtrix-label", g_strdup(label.c_str()), g_free);
  gtk_drag_dest_unset(view);
  gtk_drag_dest_set(window, GTK_DEST_DEFAULT_ALL, &uri_list, 1, GDK_ACTION_COPY);
  g_signal_connect(window, "drag-motion", G_CALLBACK(on_motion), nullptr);
  g_signal_connect(window, "drag-leave", G_CALLBACK(on_leave), nullptr);
  g_signal_connect(window, "drag-data-received", G_CALLBACK(on_data), nullptr);
}

}  // namespace pemtrix::platform::gtk
