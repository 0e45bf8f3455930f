// What the application context is built with: the one window record, the
// identity and package information, the build inputs and security settings.

#include <gtest/gtest.h>

#include <string>

#include "core/app_context.hpp"
#include "core/embedded_assets.hpp"
#include "core/settings.hpp"

namespace pemtrix {
namespace {

// The assets pointer must be the embedded set itself, not an equal copy, and the permission table
// must hold exactly 92 entries, so adding or dropping one means updating this count.
TEST(AppContext, HoldsConfigAssetsPackageAndPermissions) {
  const AppContext context = create_app_context(embedded_asset_set());
  EXPECT_EQ(context.assets, &embedded_asset_set());
  EXPECT_EQ(context.permissions.allowed.size(), 92u);

  EXPECT_EQ(context.config.identity.product_name, "pemtrix");
  EXPECT_EQ(context.config.identity.executable_name, "pemtrix");
  EXPECT_EQ(context.config.identity.version, "1.0.0");
  EXPECT_EQ(context.config.identity.application_identifier, "app.pemtrix.desktop");

  EXPECT_EQ(context.package.name, "pemtrix");
  EXPECT_EQ(context.package.version.to_string(), "1.0.0");
  // Compared as a whole vector, so both the order and the number of authors matter.
  EXPECT_EQ(context.package.authors, std::vector<std::string>{"you"});
  EXPECT_FALSE(context.package.description.empty());
  EXPECT_EQ(context.package.build_package_name, "app");
}

// Checks the six options the single window record sets, then asserts a fixed value for each
// remaining field.
TEST(AppContext, MainWindowSetsOnlyItsSixOptionsAgainstTheDefaults) {
  const AppContext context = create_app_context(embedded_asset_set());
  ASSERT_EQ(context.config.app.windows.size(), 1u);
  const WindowRecord& main = context.config.app.windows.front();
  const WindowRecord defaults;

  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.start_address, "https://pemtrix.app/");
  EXPECT_EQ(main.title, "pemtrix");
  EXPECT_EQ(main.width, 1200.0);
  EXPECT_EQ(main.height, 800.0);
  EXPECT_EQ(main.min_width, 640.0);
  EXPECT_EQ(main.min_height, 480.0);

  // Everything else is the framework's value for an absent option.
  WindowRecord rest = main;
  // Resetting the six set fields to a default-constructed record's values leaves only fields the
  // config leaves alone; the checks below then pin each of those.
  rest.label = defaults.label;
  rest.start_address = defaults.start_address;
  rest.title = defaults.title;
  rest.width = defaults.width;
  rest.height = defaults.height;
  rest.min_width = defaults.min_width;
  rest.min_height = defaults.min_height;
  // Any one of these optional or off fields being set fails the whole check.
  EXPECT_FALSE(rest.max_width || rest.max_height || rest.x || rest.y || rest.developer_tools ||
               rest.theme || rest.user_agent || rest.browsing_data_folder);
  // These fields must all be true in the main window record.
  EXPECT_TRUE(rest.create_at_start && rest.resizable && rest.maximisable && rest.minimisable &&
              rest.closable && rest.takes_focus && rest.visible && rest.decorations &&
              rest.native_file_drop && rest.general_autofill);
  EXPECT_FALSE(rest.centred || rest.full_screen || rest.maximised || rest.transparent ||
               rest.always_on_top || rest.keyboard_zoom || rest.private_browsing ||
               rest.browser_extensions || rest.secure_custom_scheme);
}

// Reads host_config directly rather than through an app context.
TEST(AppContext, BuildInputsAndSecuritySettings) {
  const Config config = host_config();
  EXPECT_EQ(config.build.page_folder, "../dist");
  EXPECT_FALSE(config.build.development_server_address.has_value());
  // Vectors compare element by element, so the icon order is pinned as well as the names.
  EXPECT_EQ(config.build.icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                      "icons/128x128@2x.png", "icons/icon.icns",
                                      "icons/icon.ico"}));
  ASSERT_TRUE(config.security.content_security_policy.has_value());
  // The policy must hold exactly 12 entries.
  EXPECT_EQ(config.security.content_security_policy->size(), 12u);
  EXPECT_FALSE(config.security.development_policy.has_value());
  EXPECT_TRUE(config.security.policy_extension.script_src);
  EXPECT_TRUE(config.security.policy_extension.style_src);
  EXPECT_FALSE(config.security.freeze_prototype);
  EXPECT_FALSE(config.security.local_file_protocol);
  EXPECT_FALSE(config.app.tray_icon || config.app.inject_global_api);
}

TEST(Settings, LocalDevServerAddressAgreesWithHostAndPort) {
  EXPECT_EQ(std::string(settings::kLocalDevServerAddress),
            "http://" + std::string(settings::kLocalDevServerHost) + ":" +
                std::to_string(settings::kLocalDevServerPort) + "/");
}

}  // namespace
}  // namespace pemtrix
