// The resolved permission table and the admission check for page command
// requests.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/app_context.hpp"
#include "core/command_admission.hpp"
#include "core/embedded_assets.hpp"
#include "core/glob_pattern.hpp"
#include "core/permission_catalogue.hpp"
#include "core/permission_table.hpp"
#include "core/settings.hpp"

namespace pemtrix {
namespace {

// A function-local static built once on first use and shared by every test. Tests that need a
// changed table copy it, as the deny test does.
const PermissionTable& host_table() {
  static const PermissionTable table =
      resolve_permissions(make_permission_catalogue(built_in_command_areas()), host_capabilities());
  return table;
}

// Keys have the form `plugin:<area>|<command>`. The area is the text between the 7-character
// `plugin:` prefix and the `|`. For example, in `plugin:window|inner_size` the bar sits at 13, so
// `substr(7, 6)` gives `window`. The expected counts add up to 92.
TEST(PermissionTable, HoldsNinetyTwoCommandsSpreadOverTheNineAreas) {
  const std::map<std::string, std::size_t> expected = {
      {"app", 8},  {"event", 4}, {"image", 5},   {"menu", 22},  {"path", 8},
      {"resources", 1}, {"tray", 12}, {"webview", 4}, {"window", 28}};
  std::map<std::string, std::size_t> counted;
  for (const auto& [key, grants] : host_table().allowed) {
    // `rfind` with position 0 only matches at the start, so this is a prefix test.
    ASSERT_EQ(key.rfind("plugin:", 0), 0u) << key;
    const std::size_t bar = key.find('|');
    ASSERT_NE(bar, std::string::npos) << key;
    ++counted[key.substr(7, bar - 7)];
  }
  EXPECT_EQ(counted, expected);
  EXPECT_EQ(host_table().allowed.size(), 92u);
  // The host capabilities grant no explicit denials.
  EXPECT_TRUE(host_table().denied.empty());
}

TEST(PermissionTable, EveryCommandHasOneLocalGrantForMain) {
  // Each grant names the window `main`, runs in `ExecutionContext::Local` and has its other
  // members empty.
  const ResolvedGrant expected{{"main"}, {}, ExecutionContext::Local, {}, std::nullopt};
  for (const auto& [key, grants] : host_table().allowed) {
    ASSERT_EQ(grants.size(), 1u) << key;
    EXPECT_EQ(grants[0], expected) << key;
  }
}

// The window area grants only the listed queries and the maximise toggle. State-changing commands
// are missing from the table even though the catalogue defines both their allow- and deny-
// permissions.
TEST(PermissionTable, WindowDefaultsAreQueriesAndTheMaximiseToggleOnly) {
  const auto& allowed = host_table().allowed;
  for (const char* query : {"inner_size", "outer_position", "scale_factor", "theme",
                            "current_monitor", "cursor_position", "is_focused", "is_maximized"}) {
    EXPECT_EQ(allowed.count(command_key("window", query)), 1u) << query;
  }
  EXPECT_EQ(allowed.count("plugin:window|internal_toggle_maximize"), 1u);

  const PermissionCatalogue catalogue = make_permission_catalogue(built_in_command_areas());
  for (const char* change : {"set_title", "set_size", "set_position", "close", "maximize",
                             "set_fullscreen", "create", "destroy"}) {
    const std::string key = command_key("window", change);
    EXPECT_EQ(allowed.count(key), 0u) << change;
    // ... yet the catalogue has both of its permissions.
    EXPECT_EQ(catalogue.permissions.count("window:" + allow_permission_name(change)), 1u) << change;
    EXPECT_EQ(catalogue.permissions.count("window:" + deny_permission_name(change)), 1u) << change;
  }
  // Permission names swap underscores for hyphens and add an `allow-` or `deny-` prefix.
  EXPECT_EQ(allow_permission_name("inner_size"), "allow-inner-size");
  EXPECT_EQ(deny_permission_name("inner_size"), "deny-inner-size");
}

// Three failure paths. An unknown set name makes `create_app_context` throw `ContextError` naming
// the set. Adding `core:default` as a member of `event:default` makes resolution throw
// `PermissionError`. A command listed twice in one area makes catalogue creation throw
// `std::invalid_argument`.
TEST(PermissionTable, UnknownOrCyclicSetsFailWithTheirName) {
  Capability broken = host_capabilities().front();
  broken.permissions = {"core:default", "window:no-such-set"};
  try {
    create_app_context(embedded_asset_set(), built_in_command_areas(), {broken});
    // Reached only if context creation returned instead of throwing.
    FAIL() << "an unknown set must fail context creation";
  } catch (const ContextError& error) {
    EXPECT_NE(std::string(error.what()).find("window:no-such-set"), std::string::npos)
        << error.what();
  }

  PermissionCatalogue cyclic = make_permission_catalogue(built_in_command_areas());
  cyclic.sets["event:default"].members.push_back("core:default");
  EXPECT_THROW(resolve_permissions(cyclic, host_capabilities()), PermissionError);

  std::vector<CommandArea> duplicated = {{"event", {"emit", "emit"}, {}}};
  EXPECT_THROW(make_permission_catalogue(duplicated), std::invalid_argument);
}

// Admission needs three things: the key in the table, a window label that is exactly `main`, and
// an origin that is exactly the asset origin. A trailing slash, different letter case, a loopback
// address or an empty origin is each refused.
TEST(CommandAdmission, OnlyTableCommandsFromLocalPagesInMain) {
  const std::string local(settings::kHostAssetOrigin);
  const std::string start_address = std::string(settings::kWorkspaceOrigin);
  struct Case {
    CommandRequest request;
    bool allowed;
    std::string reason_mentions;
  };
  const Case cases[] = {
      {{"plugin:window|inner_size", "main", local}, true, ""},
      {{"plugin:event|listen", "main", local}, true, ""},
      {{"plugin:window|set_title", "main", local}, false, "not in the permission table"},
      {{"plugin:window|no_such_command", "main", local}, false, "not in the permission table"},
      {{"plugin:window|inner_size", "main", start_address}, false, start_address},
      {{"plugin:window|inner_size", "main", "http://127.0.0.1:4780"}, false, "127.0.0.1"},
      {{"plugin:window|inner_size", "main", local + "/"}, false, "only allowed"},
      {{"plugin:window|inner_size", "main", "http://PEMTRIX.localhost"}, false, "only allowed"},
      {{"plugin:window|inner_size", "main", ""}, false, "only allowed"},
      {{"plugin:window|inner_size", "other", local}, false, "'other'"},
      {{"plugin:window|inner_size", "main2", local}, false, "'main2'"},
      {{"plugin:window|inner_size", "", local}, false, "window"},
  };
  // For refusals the reason must contain the expected fragment. Allowed cases carry an empty
  // fragment, and their reason must itself be empty.
  for (const Case& c : cases) {
    const Admission admission = admit(host_table(), c.request);
    EXPECT_EQ(admission.allowed, c.allowed) << c.request.key << " " << c.request.window_label
                                            << " " << c.request.origin;
    if (!c.allowed) {
      EXPECT_NE(admission.reason.find(c.reason_mentions), std::string::npos) << admission.reason;
    } else {
      EXPECT_TRUE(admission.reason.empty());
    }
  }
}

TEST(CommandAdmission, ExplicitDenyOverridesAnAllow) {
  PermissionTable table = host_table();
  // Copying the allow grants into `denied` for the same key is enough for the deny to win, and the
  // reason must say so.
  table.denied["plugin:window|inner_size"] = table.allowed["plugin:window|inner_size"];
  const Admission admission =
      admit(table, {"plugin:window|inner_size", "main", std::string(settings::kHostAssetOrigin)});
  EXPECT_FALSE(admission.allowed);
  EXPECT_NE(admission.reason.find("denied"), std::string::npos);
}

// `*` matches any run of characters, including none, and `?` matches exactly one. The whole text
// must match, which is why `main` rejects `main2`. `a*a*a` against `aaaa` needs the matcher to
// retry positions for `*`. An empty pattern matches only empty text.
TEST(GlobPattern, StarAndQuestionMark) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  const Case cases[] = {
      {"main", "main", true},     {"main", "main2", false},   {"main", "mai", false},
      {"*", "", true},            {"*", "anything", true},    {"m*", "main", true},
      {"*n", "main", true},       {"m*n", "mn", true},        {"m*n", "main-wine", false},
      {"m?in", "main", true},     {"m?in", "min", false},     {"?", "", false},
      {"*a*b*", "xxaxxbxx", true}, {"*a*b*", "xxbxxaxx", false}, {"a*a*a", "aaaa", true},
      {"**", "", true},           {"", "", true},             {"", "x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(glob_matches(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
  }
}

}  // namespace
}  // namespace pemtrix
