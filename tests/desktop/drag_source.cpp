// pemtrix-drag-source FILE: a window of another program to drag FILE from, for
// the native file-drop test. The whole window is the drag source.

#include <gtk/gtk.h>

#include <string>

namespace {

// Set once in main before gtk_main runs, then read by the drag handler for every drag, so it holds
// the URI for the life of the window.
std::string file_uri;

void on_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  // The URI list ends with nullptr, the form gtk_selection_data_set_uris takes, and carries just
  // the one file.
  gchar* uris[] = {const_cast<gchar*>(file_uri.c_str()), nullptr};
  gtk_selection_data_set_uris(data, uris);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 2) {
    g_printerr("usage: pemtrix-drag-source FILE\n");
    return 2;
  }
  // gtk_init has already taken GTK's own options out of argv, so argv[1] is the FILE argument; a
  // relative path gives nullptr here.
  gchar* uri = g_filename_to_uri(argv[1], nullptr, nullptr);
  if (!uri) {
    g_printerr("pemtrix-drag-source: %s is not an absolute path\n", argv[1]);
    return 2;
  }
  file_uri = uri;
  g_free(uri);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "pemtrix-drag-source");
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
  GtkWidget* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(area), gtk_label_new("drag me"));
  gtk_container_add(GTK_CONTAINER(window), area);
  // One target, text/uri-list, matches the URI data the drag-data-get handler sets.
  static GtkTargetEntry uri_list = {const_cast<gchar*>("text/uri-list"), 0, 0};
  // The event box fills the window and gets the button presses that the label, which has no window
  // of its own, would not.
  gtk_drag_source_set(area, GDK_BUTTON1_MASK, &uri_list, 1, GDK_ACTION_COPY);
  g_signal_connect(area, "drag-data-get", G_CALLBACK(on_drag_data_get), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
