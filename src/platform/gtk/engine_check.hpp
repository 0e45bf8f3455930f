#pragma once

// What this machine offers the web engine, looked at before the engine starts.
// WebKitGTK does not report a failure to start its helper programs: it aborts
// the whole process. So the host looks for them before it makes a web view.

#include <optional>
#include <string>

namespace pemtrix::platform::gtk {

// The folder WebKit was built to run its helpers from.
std::string engine_helper_folder();

// The first helper program that is missing or not executable, if any.
std::optional<std::string> missing_engine_helper();

// Whether the machine has a GPU render node (/dev/dri/renderD*). Without one,
// WebKit's accelerated drawing runs on Mesa's software rasteriser.
bool gpu_render_node_present();

}  // namespace pemtrix::platform::gtk
