// The embedded set against the page folder it was built from: the same nine
// files, served byte for byte, stored compressed.

#include <gtest/gtest.h>

#include <string>

#include "core/asset_folder.hpp"
#include "core/asset_response.hpp"
#include "core/embedded_assets.hpp"
#include "core/settings.hpp"
#include "test_support.hpp"

namespace pemtrix {
namespace {

std::string serve(const std::string& key) {
  const AssetResponse response = respond_to_asset_request(
      embedded_asset_set(), host_config().security, std::string(settings::kHostAssetOrigin) + key);
  EXPECT_EQ(response.status, 200) << key;
  return response.body;
}

TEST(EmbeddedAssets, HoldsExactlyTheNinePageFiles) {
  std::vector<std::string> keys;
  for (const AssetEntry& entry : embedded_asset_set().entries) keys.emplace_back(entry.key);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "/app.css", "/app.js", "/assets/dm-mono-400.woff2",
                      "/assets/dm-mono-500.woff2", "/assets/lucide-1.49.0.min.js",
                      "/assets/manrope-400-700.woff2", "/favicon.svg", "/index.html",
                      "/s3-worker.js"}));
  EXPECT_EQ(embedded_asset_set().script_digests.size(), 3u);
  ASSERT_EQ(embedded_asset_set().document_digests.size(), 1u);
  const DocumentDigests& page = embedded_asset_set().document_digests.at("/index.html");
  EXPECT_TRUE(page.scripts.empty() && page.styles.empty());
}

TEST(EmbeddedAssets, ServedBytesEqualThePageFolderAndTheSetIsCompressed) {
  const auto files = read_asset_folder(test::page_dir());
  ASSERT_EQ(files.size(), embedded_asset_set().entries.size())
      << "the page folder changed since the build; rebuild";
  std::size_t served = 0;
  std::size_t stored = 0;
  for (const FolderFile& file : files) {
    const AssetEntry* entry = embedded_asset_set().find(file.key);
    ASSERT_NE(entry, nullptr) << file.key;
    EXPECT_TRUE(entry->is_brotli);
    EXPECT_EQ(entry->expanded_size, file.bytes.size()) << file.key;
    // The page document is the one body that could be rewritten (policy
    // placeholders, UTF-8 repair); it must come out unchanged too.
    const std::string body = serve(file.key);
    EXPECT_TRUE(body == file.bytes) << file.key << " differs from " << test::page_dir().string();
    served += file.bytes.size();
    stored += entry->stored.size();
  }
  EXPECT_LT(stored * 3, served) << "stored " << stored << " of " << served;
}

TEST(EmbeddedAssets, PageCarriesTheConfiguredAddresses) {
  // The guide names the workspace origin in exactly three places.
  EXPECT_EQ(test::count_occurrences(serve("/index.html"), settings::kWorkspaceOrigin), 3u);
  const std::string app = serve("/app.js");
  EXPECT_NE(app.find("const LOCAL_DEV_SERVER_URL = \"" +
                     std::string(settings::kLocalDevServerAddress) + "\";"),
            std::string::npos);
}

}  // namespace
}  // namespace pemtrix
