// The least a WebKitGTK program does to show a page: one window, one web view,
// one page, with the desktop host's painting and sandbox choices. The start-up
// bench times it beside the host, so the host's figure has a floor measured on
// the same machine in the same run.
//
// Usage: startup_floor [--no-sandbox] URI. Prints "floor finished loading URI"
// on standard error at load-finished, then runs until it is ended by a signal.
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

namespace {

// As the host decides: without a GPU render node WebKit's GL path would run on
// llvmpipe, so the page is painted on the CPU instead.
bool gpu_render_node_present() {
  GDir* devices = g_dir_open("/dev/dri", 0, nullptr);
  if (!devices) return false;
  bool found = false;
  while (const gchar* name = g_dir_read_name(devices)) {
    if (g_str_has_prefix(name, "renderD")) {
      found = true;
      break;
    }
  }
  g_dir_close(devices);
  return found;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  std::fprintf(stderr, "floor finished loading %s\n", webkit_web_view_get_uri(view));
  std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
  // The host's sandbox is fixed when it is built; the floor takes it as an
  // argument, to stand beside both builds of the host.
  const bool sandbox = !(argc == 3 && std::strcmp(argv[1], "--no-sandbox") == 0);
  if (argc != (sandbox ? 2 : 3)) {
    std::fprintf(stderr, "usage: %s [--no-sandbox] URI\n", argv[0]);
    return 2;
  }
  const char* uri = argv[argc - 1];
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  // Browsing data in the standard folders, kept between runs, as the host keeps it.
  gchar* data = g_build_filename(g_get_user_data_dir(), "pemtrix-startup-floor", nullptr);
  gchar* cache = g_build_filename(g_get_user_cache_dir(), "pemtrix-startup-floor", nullptr);
  WebKitWebsiteDataManager* manager =
      webkit_website_data_manager_new("base-data-directory", data, "base-cache-directory", cache, nullptr);
  g_free(data);
  g_free(cache);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_set_sandbox_enabled(context, sandbox);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  if (!gpu_render_node_present()) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, uri);
  gtk_main();
  g_object_unref(context);
  return 0;
}
