#include "platform/gtk/engine_check.hpp"

#include <glib.h>
#include <unistd.h>

namespace pemtrix::platform::gtk {

// Fixed when WebKit is built; CMake takes it from webkit2gtk-4.1's pkg-config.
std::string engine_helper_folder() { return PEMTRIX_WEBKIT_HELPER_DIR; }

std::optional<std::string> missing_engine_helper() {
  for (const char* helper : {"WebKitNetworkProcess", "WebKitWebProcess"}) {
    const std::string path = engine_helper_folder() + "/" + helper;
    if (access(path.c_str(), X_OK) != 0) return path;
  }
  return std::nullopt;
}

bool gpu_render_node_present() {
  GDir* devices = g_dir_open("/dev/dri", 0, nullptr);  // absent on machines without a GPU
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

}  // namespace pemtrix::platform::gtk
