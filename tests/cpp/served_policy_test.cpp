// The policy header the page document is served with, checked against an
// independent digest of each served script.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/asset_response.hpp"
#include "core/config.hpp"
#include "core/embedded_assets.hpp"
#include "core/settings.hpp"
#include "test_support.hpp"

namespace pemtrix {
namespace {

// The origin held as a `std::string` so paths can be appended with `+`.
const std::string kOrigin(settings::kHostAssetOrigin);

// "name a b; name c" -> [[name, a, b], [name, c]], written independently of
// the serialiser under test.
std::vector<std::vector<std::string>> parse_policy(const std::string& header) {
  std::vector<std::vector<std::string>> directives;
  std::size_t start = 0;
  // Splits on `"; "` and then on white space, as in `"a b; c"` → `[[a, b], [c]]`. The `<=` bound
  // means a trailing `"; "` or an empty header yields an empty directive, which the test then
  // rejects.
  while (start <= header.size()) {
    const std::size_t end = std::min(header.find("; ", start), header.size());
    std::istringstream words(header.substr(start, end - start));
    std::vector<std::string> directive;
    for (std::string word; words >> word;) directive.push_back(word);
    directives.push_back(directive);
    start = end + 2;
  }
  return directives;
}

// Serves a path under the asset origin from the embedded set with the host security settings.
AssetResponse serve(const std::string& path) {
  return respond_to_asset_request(embedded_asset_set(), host_config().security, kOrigin + path);
}

// The served header must have no nonce sources, no empty directives and no trailing `;`. Its
// twelve directive names come in fixed order. Comparing with the configured list by index relies
// on that order, which the last test pins.
TEST(ServedPolicy, PageDocumentCarriesTwelveDirectivesWithThreeScriptDigests) {
  const AssetResponse response = serve("/");
  ASSERT_EQ(response.status, 200);
  ASSERT_TRUE(response.content_security_policy.has_value());
  const std::string& header = *response.content_security_policy;
  EXPECT_EQ(header.find("nonce"), std::string::npos) << header;
  EXPECT_EQ(header.find(";;"), std::string::npos);
  EXPECT_NE(header.back(), ';');

  const auto directives = parse_policy(header);
  const std::vector<std::string> expected_names = {
      "default-src", "script-src",      "style-src",   "font-src",
      "img-src",     "connect-src",     "base-uri",    "form-action",
      "frame-ancestors", "object-src",  "manifest-src", "worker-src"};
  ASSERT_EQ(directives.size(), expected_names.size()) << header;
  for (std::size_t i = 0; i < directives.size(); ++i) {
    ASSERT_FALSE(directives[i].empty());
    EXPECT_EQ(directives[i][0], expected_names[i]);
  }

  // Every directive but script-src is exactly as configured.
  const CspDirectiveList configured = host_content_security_policy();
  for (std::size_t i = 0; i < directives.size(); ++i) {
    if (directives[i][0] == "script-src") continue;
    std::vector<std::string> sources(directives[i].begin() + 1, directives[i].end());
    EXPECT_EQ(sources, configured[i].sources) << directives[i][0];
  }
  // connect-src lists `https:`, `ipc:` and the host IPC origin.
  EXPECT_EQ(directives[5], (std::vector<std::string>{"connect-src", "https:", "ipc:",
                                                     std::string(settings::kHostIpcOrigin)}));
  EXPECT_EQ(directives[2], (std::vector<std::string>{"style-src", "'self'"}));

  // script-src: 'self', then the worker, page and icon-library digests, each
  // over the served bytes with line ends normalised.
  const std::vector<std::string> script_keys = {"/s3-worker.js", "/app.js",
                                                "/assets/lucide-1.49.0.min.js"};
  std::vector<std::string> expected_script_src = {"script-src", "'self'"};
  for (const std::string& key : script_keys) {
    std::string text = serve(key).body;
    std::string normalised;
    // This normalisation is written independently of the code under test: the CR of a CR LF pair
    // is skipped, and any other CR becomes LF.
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
      normalised += text[i] == '\r' ? '\n' : text[i];
    }
    expected_script_src.push_back("'sha256-" + test::sha256_base64(normalised) + "'");
  }
  EXPECT_EQ(directives[1], expected_script_src);
  // Every source after `'self'` must be a digest of 53 characters.
  for (std::size_t i = 2; i < directives[1].size(); ++i) {
    EXPECT_EQ(directives[1][i].size(), 53u) << directives[1][i];
  }
}

// Every fallback route to the page document, including the empty path and unknown paths, must get
// the same header and `text/html`. Scripts, styles, images and fonts carry no policy header.
TEST(ServedPolicy, EveryRouteToThePageDocumentGetsTheSameHeaderAndOtherAssetsNone) {
  const std::string reference = *serve("/").content_security_policy;
  for (const char* path : {"", "/index.html", "/downloads/pemtrix.exe", "/nope"}) {
    const AssetResponse response = serve(path);
    ASSERT_TRUE(response.content_security_policy.has_value()) << path;
    EXPECT_EQ(*response.content_security_policy, reference) << path;
    EXPECT_EQ(response.content_type, "text/html") << path;
  }
  for (const char* path : {"/app.js", "/app.css", "/favicon.svg", "/assets/dm-mono-400.woff2"}) {
    EXPECT_FALSE(serve(path).content_security_policy.has_value()) << path;
  }
}

// Directives are joined by `"; "` and sources by single spaces, with nothing after the last
// directive.
TEST(ServedPolicy, ConfiguredPolicySerialisesInTableOrder) {
  EXPECT_EQ(serialise_policy(host_content_security_policy()),
            "default-src 'none'; script-src 'self'; style-src 'self'; font-src 'self'; "
            "img-src 'self' data:; connect-src https: ipc: http://ipc.localhost; "
            "base-uri 'none'; form-action 'none'; frame-ancestors 'none'; object-src 'none'; "
            "manifest-src 'self'; worker-src 'self'");
}

}  // namespace
}  // namespace pemtrix
