/*
 * Points the window labelled "main" at the build's start address when one is set, and leaves the
 * rest of the context unchanged.
 */
#include "lib/build_settings.hpp"

#include <algorithm>

namespace pemtrix {

AppContext apply_build_settings(AppContext context, const HostBuildSettings& settings) {
  auto& windows = context.config.app.windows;
  // Only the first record labelled "main" is changed.
  auto main = std::find_if(windows.begin(), windows.end(),
                           [](const WindowRecord& record) { return record.label == "main"; });
  if (main == windows.end()) throw ContextError("the configuration has no window labelled 'main'");
  // An empty build address keeps the record's own address.
  if (!settings.start_address.empty()) main->start_address = settings.start_address;
  return context;
}

}  // namespace pemtrix
