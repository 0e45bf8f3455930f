// The command channel's answers: admission by the permission table first,
// then the few queries the host provides.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/command_address.hpp"
#include "core/embedded_assets.hpp"
#include "core/settings.hpp"
#include "lib/build_settings.hpp"
#include "lib/command_channel.hpp"

namespace pemtrix {
namespace {

// One row: the call sent, the expected status and a piece the reply body must contain.
struct ChannelCase {
  const char* name;
  platform::CommandCall call;
  int status;
  const char* body_part;  // a piece of the reply body
};

// Rows cover each outcome: known queries answered (200), a command missing from the table (403),
// non-host origins including the local workspace server and an empty origin (403), an ungranted
// window (403), and an admitted command this host does not provide (404).
const ChannelCase kCases[] = {
    {"inner size for main at the asset origin",
     {"plugin:window|inner_size", "main", "http://pemtrix.localhost", 1200, 800},
     200, "{\"width\":1200,\"height\":800}"},
    {"application name", {"plugin:app|name", "main", "http://pemtrix.localhost", 0, 0}, 200, "\"pemtrix\""},
    {"application version", {"plugin:app|version", "main", "http://pemtrix.localhost", 0, 0}, 200, "\"1.0.0\""},
    {"title change is not in the table",
     {"plugin:window|set_title", "main", "http://pemtrix.localhost", 0, 0}, 403,
     "is not in the permission table"},
    {"the start address is a remote origin",
     {"plugin:window|inner_size", "main", "https://pemtrix.app", 0, 0}, 403,
     "only allowed for pages served by the host"},
    {"the local workspace server is remote too",
     {"plugin:app|name", "main", "http://127.0.0.1:4780", 0, 0}, 403, "not for 'http://127.0.0.1:4780'"},
    {"a page with no origin", {"plugin:app|name", "main", "", 0, 0}, 403, "only allowed"},
    {"a window the grant does not name",
     {"plugin:window|inner_size", "popup-1", "http://pemtrix.localhost", 0, 0}, 403,
     "not granted to window 'popup-1'"},
    {"admitted but not provided by this host",
     {"plugin:path|join", "main", "http://pemtrix.localhost", 0, 0}, 404, "does not provide it"},
};

// Every reply must carry JSON, and each refusal must begin with an "error" member.
TEST(CommandChannel, AdmitsOnlyWhatTheTableSaysAndAnswersItsQueries) {
  const AppContext context = create_app_context(embedded_asset_set());
  for (const ChannelCase& c : kCases) {
    // Names the row in any failure message below.
    SCOPED_TRACE(c.name);
    const platform::CommandReply reply = answer_command(context, c.call);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.content_type, "application/json");
    EXPECT_NE(reply.body.find(c.body_part), std::string::npos) << reply.body;
    if (c.status != 200) {
      // rfind with position 0 is a starts-with test.
      EXPECT_EQ(reply.body.rfind("{\"error\":\"", 0), 0u) << reply.body;
    }
  }
}

// The key plugin:"x\y must appear with its quote and backslash escaped, keeping the refusal valid
// JSON.
TEST(CommandChannel, RefusalTextIsValidJsonEvenWithQuotesInTheKey) {
  const AppContext context = create_app_context(embedded_asset_set());
  const auto reply =
      answer_command(context, {"plugin:\"x\\y", "main", "http://pemtrix.localhost", 0, 0});
  EXPECT_NE(reply.body.find("plugin:\\\"x\\\\y"), std::string::npos) << reply.body;
}

TEST(CommandChannel, RefusalTextEscapesControlCharactersAndMendsBrokenUtf8) {
  const AppContext context = create_app_context(embedded_asset_set());
  const auto reply = answer_command(
      context, {std::string("a\0b\x01\x1f\x7f\n\xff", 8), "main", "http://pemtrix.localhost", 0, 0});
  EXPECT_NE(reply.body.find("a\\u0000b\\u0001\\u001f\\u007f\\n\xEF\xBF\xBD"), std::string::npos)
      << reply.body;
  // No raw byte below 0x20 may remain anywhere in the body.
  for (const char c : reply.body) EXPECT_GE(static_cast<unsigned char>(c), 0x20u) << reply.body;
}

// Escapes decode as UTF-8, query and fragment are dropped and broken escapes stay literal; an
// empty path, a query with no path, a lookalike host or another origin give no key.
TEST(CommandAddress, TheKeyIsThePathDecodedAsUtf8) {
  struct Case {
    const char* address;
    std::optional<std::string> key;
  };
  const Case cases[] = {
      {"http://ipc.localhost/plugin%3Awindow%7Cinner_size", "plugin:window|inner_size"},
      {"http://ipc.localhost/plugin:app|name?x=1#y", "plugin:app|name"},
      {"http://ipc.localhost/%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},      // UTF-8, not one char a byte
      {"http://ipc.localhost/a%00b", std::string("a\0b", 3)},           // %00 does not end the key
      {"http://ipc.localhost/%FF%zz%", "\xEF\xBF\xBD%zz%"},             // broken escapes stay
      {"http://ipc.localhost/", std::nullopt},
      {"http://ipc.localhost", std::nullopt},
      {"http://ipc.localhost?/x", std::nullopt},
      {"http://ipc.localhost.example/x", std::nullopt},
      {"http://pemtrix.localhost/plugin%3Aapp%7Cname", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(command_key_from_address(c.address, settings::kHostIpcOrigin), c.key) << c.address;
  }
}

// The build's address replaces the main window's start address, and an empty one leaves the
// record's own.
TEST(BuildSettings, PointTheMainWindowAtTheBuildsStartAddress) {
  const AppContext built = apply_build_settings(create_app_context(embedded_asset_set()),
                                                {"http://127.0.0.1:4780/", {}});
  EXPECT_EQ(built.config.app.windows.front().start_address, "http://127.0.0.1:4780/");

  // A release build names none: the record's own address stays.
  const AppContext release = apply_build_settings(create_app_context(embedded_asset_set()), {"", {}});
  EXPECT_EQ(release.config.app.windows.front().start_address,
            create_app_context(embedded_asset_set()).config.app.windows.front().start_address);
  // With the only window relabelled, a non-empty build address throws ContextError.
  AppContext unnamed = create_app_context(embedded_asset_set());
  unnamed.config.app.windows.front().label = "other";
  EXPECT_THROW(apply_build_settings(unnamed, {"https://pemtrix.app/", {}}), ContextError);
}

}  // namespace
}  // namespace pemtrix
