// Hostile addresses never break resolution: every one finds an asset of the
// embedded set, and a sample of them is answered in full with status 200.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/asset_response.hpp"
#include "core/embedded_assets.hpp"
#include "core/request_resolution.hpp"
#include "core/settings.hpp"

namespace pemtrix {
namespace {

std::string hostile_address(std::mt19937_64& random) {
  static const std::string kPieces[] = {
      "%", "%2", "%2F", "%2e", "%00", "%FF", "%C0%AF", "%E2%82", "%ED%A0%80", "%F4%90%80%80",
      "?", "#", "/", "//", "..", "../", "\\", std::string(1, '\0'), "\xFF", "\xC3", "\xE2\x82\xAC",
      "index.html", "app.js", "assets", "lucide-1.49.0.min.js", ".html", "/index.html", " ", "~",
      "%%", "%zz", "http://pemtrix.localhost", "\r\n"};
  std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<int> length(0, 24);
  std::uniform_int_distribution<int> percent(0, 99);

  std::string address;
  const int k = kind(random);
  if (k < 8) address = settings::kHostAssetOrigin;               // mostly under the origin
  else if (k == 8) address = "http://pemtrix.localhos";          // almost
  const int count = percent(random) == 0 ? 1500 : length(random);  // now and then a long one
  for (int i = 0; i < count; ++i) address += kPieces[piece(random)];
  return address;
}

TEST(ResolverFuzz, EveryHostileAddressResolvesToAnAsset) {
  std::mt19937_64 random(20260929);
  const AssetSet& set = embedded_asset_set();
  const SecuritySettings security = host_config().security;
  for (int i = 0; i < 200000; ++i) {
    const std::string address = hostile_address(random);
    const ResolvedRequest resolved = resolve_request(set, address, settings::kHostAssetOrigin);
    ASSERT_NE(resolved.asset, nullptr) << "address #" << i;
    if (i % 500 == 0) {
      const AssetResponse response = respond_to_asset_request(set, security, address);
      ASSERT_EQ(response.status, 200) << "address #" << i;
      ASSERT_FALSE(response.content_type.empty());
    }
  }
}

}  // namespace
}  // namespace pemtrix
