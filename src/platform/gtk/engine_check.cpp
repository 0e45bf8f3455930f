#include "platform/gtk/engine_check.hpp"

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

}  // namespace pemtrix::platform::gtk
