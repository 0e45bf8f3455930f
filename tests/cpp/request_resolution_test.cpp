// How request addresses map to assets: the embedded set as built from the
// page folder, and small fixtures for the fallbacks and the decoding rules.

#include <gtest/gtest.h>

#include <string>

#include "core/asset_response.hpp"
#include "core/embedded_assets.hpp"
#include "core/request_resolution.hpp"
#include "core/settings.hpp"
#include "test_support.hpp"

namespace pemtrix {
namespace {

// The origin held as a `std::string` so paths can be appended with `+`.
const std::string kOrigin(settings::kHostAssetOrigin);

struct AddressCase {
  std::string address;
  std::string expected_key;
};

// Resolution against the embedded set always finds an asset, and anything unmatched falls back to
// `/index.html`. Matching is case-sensitive, `..` is not folded, a doubled trailing slash leaves
// one slash behind, and addresses outside the origin resolve as the empty path.
TEST(EmbeddedResolution, EachAddressFindsTheExpectedAsset) {
  const AddressCase cases[] = {
      // the page's own references, version queries included
      {kOrigin + "/app.css?v=20260929-security1", "/app.css"},
      {kOrigin + "/app.js?v=20260929-security1", "/app.js"},
      {kOrigin + "/assets/lucide-1.49.0.min.js?v=1.49.0", "/assets/lucide-1.49.0.min.js"},
      {kOrigin + "/s3-worker.js", "/s3-worker.js"},
      {kOrigin + "/favicon.svg", "/favicon.svg"},
      {kOrigin + "/assets/manrope-400-700.woff2", "/assets/manrope-400-700.woff2"},
      // the document itself
      {kOrigin, "/index.html"},
      {kOrigin + "/", "/index.html"},
      {kOrigin + "/index.html", "/index.html"},
      {kOrigin + "/index", "/index.html"},
      {kOrigin + "/?v=1#top", "/index.html"},
      // one trailing slash and percent-encoding are ignored
      {kOrigin + "/app.js/", "/app.js"},
      {kOrigin + "/app%2Ejs", "/app.js"},
      {kOrigin + "/assets%2Fdm-mono-500.woff2", "/assets/dm-mono-500.woff2"},
      {kOrigin + "/%61pp.css#x", "/app.css"},
      // fragment before query: everything from the first '#' or '?' goes
      {kOrigin + "/app.css#frag?v=1", "/app.css"},
      {kOrigin + "/app.css?x#y/app.js", "/app.css"},
      // outside the set: the page document
      {kOrigin + "/downloads/pemtrix.exe", "/index.html"},
      {kOrigin + "/downloads/pemtrix-source.zip", "/index.html"},
      {kOrigin + "/app.js//", "/index.html"},
      {kOrigin + "/APP.JS", "/index.html"},
      {kOrigin + "/assets/", "/index.html"},
      {kOrigin + "/../app.js", "/index.html"},
      {kOrigin + "/%FF", "/index.html"},
      {kOrigin + "#fragment", "/index.html"},
      // not under the asset origin at all: the empty path
      {"https://pemtrix.app/app.js", "/index.html"},
      {"http://pemtrix.localhost.evil/app.js", "/index.html"},
      {"/app.js", "/index.html"},
      {"", "/index.html"},
  };
  for (const AddressCase& c : cases) {
    const ResolvedRequest resolved =
        resolve_request(embedded_asset_set(), c.address, settings::kHostAssetOrigin);
    ASSERT_NE(resolved.asset, nullptr) << c.address;
    EXPECT_EQ(resolved.asset->key, c.expected_key) << c.address;
  }
}

// The cases fix the order of steps. First the address is cut at the first `?` or `#`. Then one
// leading slash is dropped, and an empty result becomes `index.html`. Then one trailing slash is
// dropped, and only then is the path decoded. For example, `//` becomes `/` after the leading drop
// and empty after the trailing one, while `/%2F` keeps its escape through both steps and decodes
// to `/`. Malformed escapes stay literal.
TEST(RequestPath, CutsStripsAndDecodesInOrder) {
  struct Case {
    std::string address;
    std::string path;
  };
  const Case cases[] = {
      {kOrigin, "index.html"},
      {kOrigin + "/", "index.html"},
      {kOrigin + "//", ""},  // one slash dropped each side
      {kOrigin + "/a/b/", "a/b"},
      {kOrigin + "/a%20b", "a b"},
      {kOrigin + "/%2F", "/"},         // decoded after the trailing-slash step
      {kOrigin + "/x%2F", "x/"},
      {kOrigin + "/100%", "100%"},       // a bare '%' stays
      {kOrigin + "/%4", "%4"},
      {kOrigin + "/%zz", "%zz"},
      {kOrigin + "/%e2%82%ac", "\xE2\x82\xAC"},
      {kOrigin + "/%FF.js", "\xEF\xBF\xBD.js"},  // invalid UTF-8 -> U+FFFD
      {kOrigin + "/%E2%82", "\xEF\xBF\xBD"},     // truncated sequence -> one U+FFFD
      {kOrigin + "/%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong: each byte replaced
      {kOrigin + "/%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {kOrigin + "/%00", std::string(1, '\0')},
      {"https://elsewhere.example/app.js", "index.html"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(request_path(c.address, settings::kHostAssetOrigin), c.path) << c.address;
  }
}

// `find_asset` tries, in order, the exact path, the path plus `.html`, then the path plus
// `/index.html`, and finally the page document. Paths are given without the leading slash that
// keys carry.
TEST(FindAsset, TriesPathThenHtmlThenFolderIndexThenPageDocument) {
  const AssetSet set = test::fixture_set({
      {"/index.html", "<!DOCTYPE html>root"},
      {"/guide.html", "<!DOCTYPE html>guide"},
      {"/docs.html", "<!DOCTYPE html>docs"},
      {"/docs/index.html", "<!DOCTYPE html>docs index"},
      {"/manual/index.html", "<!DOCTYPE html>manual"},
  });
  struct Case {
    std::string path;
    std::string key;
  };
  const Case cases[] = {
      {"guide", "/guide.html"},
      {"guide.html", "/guide.html"},
      {"docs", "/docs.html"},  // path.html wins over path/index.html
      {"manual", "/manual/index.html"},
      {"manual/index", "/manual/index.html"},
      {"missing", "/index.html"},
  };
  for (const Case& c : cases) {
    const AssetEntry* entry = find_asset(set, c.path);
    ASSERT_NE(entry, nullptr) << c.path;
    EXPECT_EQ(entry->key, c.key) << c.path;
  }
}

// With no `/index.html` in the set there is nothing to fall back to. An unknown path gets a 404
// whose body names the path and which carries no policy header.
TEST(AssetResponse, SetWithoutPageDocumentAnswersUnknownPathsWithAnError) {
  const AssetSet set = test::fixture_set({{"/app.js", "console.log(1);\n"}});
  const SecuritySettings security = host_config().security;

  const AssetResponse found = respond_to_asset_request(set, security, kOrigin + "/app.js");
  EXPECT_EQ(found.status, 200);
  EXPECT_EQ(found.body, "console.log(1);\n");

  const AssetResponse missing = respond_to_asset_request(set, security, kOrigin + "/nope");
  EXPECT_EQ(missing.status, 404);
  EXPECT_NE(missing.body.find("/nope"), std::string::npos) << missing.body;
  EXPECT_FALSE(missing.content_security_policy.has_value());
}

TEST(AssetResponse, CorruptStoredStreamGivesAServerErrorNotACrash) {
  AssetSet set;
  // The entry is flagged as stored in encoded form, but its bytes cannot be decoded. The response
  // must be a 500 naming the key.
  set.entries.push_back({"/index.html", "not brotli at all", true, 100});
  const AssetResponse response =
      respond_to_asset_request(set, host_config().security, kOrigin + "/");
  EXPECT_EQ(response.status, 500);
  EXPECT_NE(response.body.find("/index.html"), std::string::npos) << response.body;
}

}  // namespace
}  // namespace pemtrix
