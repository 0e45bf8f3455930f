#pragma once

// Values fixed by the build (CMake options), compiled into each host
// executable. The host reads nothing at run time that could change them.

#include <string>
#include <vector>

#include "core/app_context.hpp"
#include "platform/platform.hpp"

namespace pemtrix {

struct HostBuildSettings {
  // Where the window "main" opens instead of its record's address (the
  // workspace origin); empty in a release build.
  std::string start_address;
  std::vector<platform::TrustedCertificate> trusted_certificates;  // empty in a release build
};

// Defined by the source CMake generates for each host executable.
const HostBuildSettings& host_build_settings();

// The application context as this build configures it: the compiled-in
// configuration, with the main window pointed at the build's own start
// address if it names one. Throws ContextError.
AppContext apply_build_settings(AppContext context, const HostBuildSettings& settings);

}  // namespace pemtrix
