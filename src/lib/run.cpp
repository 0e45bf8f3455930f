/*
 * Wires the host's start-up: the context is built from the embedded asset set with the host build
 * settings applied, then the platform application is built with those settings' trusted
 * certificates.
 */
#include "lib/run.hpp"

#include "core/embedded_assets.hpp"
#include "lib/build_settings.hpp"
#include "lib/startup.hpp"
#include "platform/build_application.hpp"

namespace pemtrix {

int run() {
  return run_startup({
      [] { return apply_build_settings(create_app_context(embedded_asset_set()), host_build_settings()); },
      [](const AppContext& context) {
        return platform::build_application(context, host_build_settings().trusted_certificates);
      },
  });
}

}  // namespace pemtrix
