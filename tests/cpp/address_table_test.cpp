// The shared address table against the resolver and against the workspace
// server over the wire: both must find the same asset for every target,
// malformed encodings included (the desktop tests hold the host to it too).

#include <gtest/gtest.h>

#include <regex>

#include "address_table.hpp"
#include "core/embedded_assets.hpp"
#include "core/request_resolution.hpp"
#include "core/settings.hpp"
#include "raw_http.hpp"
#include "server_process.hpp"
#include "test_support.hpp"

namespace pemtrix {
namespace {

TEST(AddressTable, TheResolverFindsTheListedAsset) {
  for (const test::AddressCase& c : test::read_address_table()) {
    const ResolvedRequest resolved =
        resolve_request(embedded_asset_set(), std::string(settings::kHostAssetOrigin) + c.target,
                        settings::kHostAssetOrigin);
    ASSERT_NE(resolved.asset, nullptr) << c.target;
    EXPECT_EQ(resolved.asset->key, c.expected_key) << c.target;
  }
}

TEST(AddressTable, TheWorkspaceServerAnswersTheListedAsset) {
  test::ServerProcess server({"--port", "0"});
  ASSERT_NE(server.port(), 0) << server.standard_error();
  for (const test::AddressCase& c : test::read_address_table()) {
    const auto response = test::raw_get(server.port(), c.target);
    ASSERT_TRUE(response) << c.target << ": no complete response";
    EXPECT_EQ(response->status, 200) << c.target;
    EXPECT_TRUE(response->body == test::read_page_file(c.expected_key))
        << c.target << " did not answer " << c.expected_key;
  }
  EXPECT_EQ(server.stop(), 0);
}

}  // namespace
}  // namespace pemtrix
