/*
 * Builds the compiled-in host configuration, its content security policy and its package
 * information as plain values; host_config takes the policy from host_content_security_policy and
 * the window list from main_window_record.
 */
#include "core/config.hpp"

#include "core/settings.hpp"

namespace pemtrix {

std::string SemanticVersion::to_string() const {
  // E.g. {1, 0, 0} gives "1.0.0".
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

CspDirectiveList host_content_security_policy() {
  // With 'none' as default-src, every fetch kind not named below is blocked; img-src also allows
  // data: addresses.
  return {
      {"default-src", {"'none'"}},
      {"script-src", {"'self'"}},
      {"style-src", {"'self'"}},
      {"font-src", {"'self'"}},
      {"img-src", {"'self'", "data:"}},
      // S3 endpoints are any https address; ipc: and the IPC origin are the
      // host's command channel. Nothing over plain http besides that.
      {"connect-src", {"https:", "ipc:", std::string(settings::kHostIpcOrigin)}},
      {"base-uri", {"'none'"}},
      {"form-action", {"'none'"}},
      {"frame-ancestors", {"'none'"}},
      {"object-src", {"'none'"}},
      {"manifest-src", {"'self'"}},
      {"worker-src", {"'self'"}},
  };
}

Config host_config() {
  Config config;
  config.identity = {"pemtrix", "pemtrix", "1.0.0", std::string(settings::kApplicationIdentifier)};
  config.app.windows = {main_window_record()};
  config.build.page_folder = "../dist";
  config.build.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                        "icons/icon.icns", "icons/icon.ico"};
  // Only the policy is set here; policy_extension keeps its defaults, so script-src and style-src
  // are both extended.
  config.security.content_security_policy = host_content_security_policy();
  return config;
}

PackageInfo host_package_info() {
  return {"pemtrix", {1, 0, 0}, {"you"}, "A desktop web-view application", "app"};
}

}  // namespace pemtrix
