#pragma once

// The one entry into the platform this executable was built for: GTK and
// WebKitGTK on Linux (platform/gtk), Win32 and WebView2 on Windows
// (platform/win32).

#include <memory>
#include <vector>

#include "core/app_context.hpp"
#include "platform/platform.hpp"

namespace pemtrix::platform {

// Builds the application with the platform's default settings. Throws
// BuildError. trusted is empty in a release build.
std::unique_ptr<Application> build_application(const AppContext& context,
                                               const std::vector<TrustedCertificate>& trusted);

}  // namespace pemtrix::platform
