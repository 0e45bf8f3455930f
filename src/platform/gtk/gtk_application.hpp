#pragma once

// The platform on GTK 3 and WebKitGTK 4.1.

#include <memory>
#include <vector>

#include "core/app_context.hpp"
#include "platform/platform.hpp"

namespace pemtrix::platform::gtk {

// Opens the display and sets up the web engine: browsing data kept under the
// application identifier, the asset origin's loopback proxy, the command
// scheme and the build's trusted certificates. Throws BuildError.
std::unique_ptr<Application> build_application(const AppContext& context,
                                               const std::vector<TrustedCertificate>& trusted);

}  // namespace pemtrix::platform::gtk
