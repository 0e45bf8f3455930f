// The command channel's answers: admission by the permission table first,
// then the few queries the host provides.

#include <gtest/gtest.h>

#include <string>

#include "core/embedded_assets.hpp"
#include "lib/build_settings.hpp"
#include "lib/command_channel.hpp"

namespace pemtrix {
namespace {

struct ChannelCase {
  const char* name;
  platform::CommandCall call;
  int status;
  const char* body_part;  // a piece of the reply body
};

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

TEST(CommandChannel, AdmitsOnlyWhatTheTableSaysAndAnswersItsQueries) {
  const AppContext context = create_app_context(embedded_asset_set());
  for (const ChannelCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const platform::CommandReply reply = answer_command(context, c.call);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.content_type, "application/json");
    EXPECT_NE(reply.body.find(c.body_part), std::string::npos) << reply.body;
    if (c.status != 200) {
      EXPECT_EQ(reply.body.rfind("{\"error\":\"", 0), 0u) << reply.body;
    }
  }
}

TEST(CommandChannel, RefusalTextIsValidJsonEvenWithQuotesInTheKey) {
  const AppContext context = create_app_context(embedded_asset_set());
  const auto reply =
      answer_command(context, {"plugin:\"x\\y", "main", "http://pemtrix.localhost", 0, 0});
  EXPECT_NE(reply.body.find("plugin:\\\"x\\\\y"), std::string::npos) << reply.body;
}

TEST(BuildSettings, PointTheMainWindowAtTheBuildsStartAddress) {
  const AppContext built = apply_build_settings(create_app_context(embedded_asset_set()),
                                                {"http://127.0.0.1:4780/", {}});
  EXPECT_EQ(built.config.app.windows.front().start_address, "http://127.0.0.1:4780/");

  EXPECT_THROW(apply_build_settings(create_app_context(embedded_asset_set()), {"", {}}), ContextError);
  AppContext unnamed = create_app_context(embedded_asset_set());
  unnamed.config.app.windows.front().label = "other";
  EXPECT_THROW(apply_build_settings(unnamed, {"https://pemtrix.app/", {}}), ContextError);
}

}  // namespace
}  // namespace pemtrix
