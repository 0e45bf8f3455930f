/*
 * Builds the application context from the host configuration, the given asset set, package info
 * and a resolved permission table; the one-argument form passes the built-in command areas and
 * host capabilities.
 */
#include "core/app_context.hpp"

namespace pemtrix {

AppContext create_app_context(const AssetSet& assets) {
  return create_app_context(assets, built_in_command_areas(), host_capabilities());
}

AppContext create_app_context(const AssetSet& assets, const std::vector<CommandArea>& areas,
                              const std::vector<Capability>& capabilities) {
  AppContext context;
  context.config = host_config();
  context.assets = &assets;
  context.package = host_package_info();
  try {
    context.permissions = resolve_permissions(make_permission_catalogue(areas), capabilities);
  } catch (const std::exception& error) {
    // Any exception from building the catalogue or resolving it is rewrapped, so callers need only
    // catch ContextError.
    throw ContextError(std::string("cannot resolve the permission table: ") + error.what());
  }
  if (context.config.app.windows.empty()) {
    throw ContextError("the configuration lists no window to open");
  }
  return context;
}

}  // namespace pemtrix
