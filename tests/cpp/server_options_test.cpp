/*
 * Checks that parse_server_options turns an argument list into a ServerOptions with port, dev
 * folder and help flag, and that every malformed list throws an OptionsError.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings.hpp"
#include "server/server_options.hpp"

namespace pemtrix::server {
namespace {

TEST(ServerOptions, DefaultsPortAndDevFolder) {
  const ServerOptions none = parse_server_options({});
  EXPECT_EQ(none.port, settings::kLocalDevServerPort);
  EXPECT_FALSE(none.dev_folder.has_value());

  const ServerOptions both = parse_server_options({"--port", "0", "--dev", "dist"});
  EXPECT_EQ(both.port, 0);
  EXPECT_EQ(both.dev_folder, std::filesystem::path("dist"));
  // 65535 is the highest port accepted; the error cases check that 65536 is rejected.
  EXPECT_EQ(parse_server_options({"--port", "65535"}).port, 65535);
  EXPECT_TRUE(parse_server_options({"--help"}).show_help);
}

TEST(ServerOptions, BadArgumentsAreNamedInTheError) {
  const std::vector<std::vector<std::string>> bad = {
      {"--port"}, {"--port", "65536"}, {"--port", "-1"}, {"--port", "80x"},
      {"--port", ""}, {"--dev"}, {"--dev", ""}, {"--verbose"}, {"4780"}};
  for (const auto& args : bad) {
    try {
      parse_server_options(args);
      ADD_FAILURE() << "accepted " << args.front();
    } catch (const OptionsError& error) {
      // Only the first argument is searched for, so for {"--port", "65536"} the message must name
      // "--port", not the bad value.
      EXPECT_NE(std::string(error.what()).find(args.front()), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace pemtrix::server
