// The policy extension on tiny fixture sets: nonces for placeholders, 'self'
// made sure of, nonces before digests, set digests before document digests.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/asset_response.hpp"
#include "core/html_policy.hpp"
#include "core/settings.hpp"
#include "test_support.hpp"

namespace pemtrix {
namespace {

// Yields `first`, `first`+1, … on successive calls from the mutable init-capture. For example,
// `counting_nonces(41)` gives 41, 42 and 43, so the expected nonces can be written literally.
NonceGenerator counting_nonces(std::uint64_t first) {
  return [next = first]() mutable { return next++; };
}

// script-src lacks `'self'` and there is no style-src at all, so the tests can see the extension
// add `'self'` and append a whole style-src directive.
const CspDirectiveList kNoSelf = {{"default-src", {"'none'"}}, {"script-src", {"https:"}}};

// Nonces are handed out in document order: 41 and 42 for the two script placeholders, 43 for the
// style one. In script-src they follow `'self'`, then the set's script digest, then the document's
// own digest.
TEST(PolicyExtension, EachPlaceholderGetsItsOwnNonceBeforeTheDigests) {
  AssetSet set = test::fixture_set({{"/index.html", ""}, {"/a.js", "a"}});
  // Per-document digests are keyed by the document path and come last in script-src, after the
  // set-wide digests.
  set.document_digests["/index.html"].scripts = {"'sha256-doc'"};
  const std::string document =
      "<script nonce=\"__PEMTRIX_SCRIPT_NONCE__\"></script>"
      "<script nonce=\"__PEMTRIX_SCRIPT_NONCE__\"></script>"
      "<style nonce=\"__PEMTRIX_STYLE_NONCE__\"></style>";

  const PolicedDocument result = extend_policy(kNoSelf, PolicyExtension{}, set, "/index.html",
                                               document, counting_nonces(41));

  EXPECT_EQ(result.body,
            "<script nonce=\"41\"></script><script nonce=\"42\"></script>"
            "<style nonce=\"43\"></style>");
  EXPECT_EQ(serialise_policy(result.directives),
            "default-src 'none'; script-src https: 'self' 'nonce-41' 'nonce-42' " +
                set.script_digests.at(0) + " 'sha256-doc'; style-src 'self' 'nonce-43'");
}

TEST(PolicyExtension, RandomNoncesDifferPerPlaceholderAndPerResponse) {
  const AssetSet set = test::fixture_set({{"/index.html", ""}});
  const std::string document = "__PEMTRIX_SCRIPT_NONCE__ __PEMTRIX_SCRIPT_NONCE__";
  // With no generator argument, `extend_policy` falls back to its own nonce source. These calls
  // rely on that source giving different values each time.
  const PolicedDocument first = extend_policy(kNoSelf, {}, set, "/index.html", document);
  const PolicedDocument second = extend_policy(kNoSelf, {}, set, "/index.html", document);

  const auto& sources = first.directives[1].sources;
  ASSERT_EQ(sources.size(), 4u);  // https: 'self' and two nonces
  // Indexes 2 and 3 are the nonces, because `https:` and `'self'` come first.
  EXPECT_NE(sources[2], sources[3]);
  EXPECT_NE(first.body, second.body);
  // No placeholder text may survive in the body.
  EXPECT_EQ(first.body.find("__PEMTRIX"), std::string::npos);
}

// Without placeholders or scripts, the directives come back equal to `kNoSelf`, including the
// missing style-src.
TEST(PolicyExtension, NothingCollectedLeavesThePolicyAsConfigured) {
  const AssetSet set = test::fixture_set({{"/index.html", "<p>"}});  // no scripts
  const PolicedDocument result = extend_policy(kNoSelf, {}, set, "/index.html", "<p>");
  EXPECT_EQ(result.directives, kNoSelf);  // no 'self' forced in either
  EXPECT_EQ(result.body, "<p>");
}

// The first flag in `PolicyExtension{false, true}` is off here. The script placeholder is left
// literally in the body, and script-src gets no nonce or digest even though the set holds a
// script.
TEST(PolicyExtension, SwitchedOffDirectiveKeepsItsPlaceholder) {
  const AssetSet set = test::fixture_set({{"/index.html", ""}, {"/a.js", "a"}});
  const PolicedDocument result =
      extend_policy(kNoSelf, PolicyExtension{false, true}, set, "/index.html",
                    "__PEMTRIX_SCRIPT_NONCE__", counting_nonces(1));
  EXPECT_EQ(result.directives, kNoSelf);
  EXPECT_EQ(result.body, "__PEMTRIX_SCRIPT_NONCE__");
}

// End to end through `respond_to_asset_request`. The stray `0xFF` byte must come out as the UTF-8
// replacement character `\xEF\xBF\xBD`, and the configured script-src must gain a nonce.
TEST(PolicyExtension, ServedDocumentIsValidUtf8WithPlaceholdersReplaced) {
  const AssetSet set = test::fixture_set(
      {{"/index.html", "<!DOCTYPE html>\xFF<script nonce=__PEMTRIX_SCRIPT_NONCE__></script>"}});
  SecuritySettings security;
  security.content_security_policy = CspDirectiveList{{"script-src", {"'self'"}}};
  // The origin plus `/` resolves to `/index.html`, the only entry in this fixture.
  const AssetResponse response = respond_to_asset_request(
      set, security, std::string(settings::kHostAssetOrigin) + "/");
  EXPECT_EQ(response.content_type, "text/html");
  EXPECT_EQ(response.body.find('\xFF'), std::string::npos);
  EXPECT_NE(response.body.find("\xEF\xBF\xBD"), std::string::npos);
  ASSERT_TRUE(response.content_security_policy.has_value());
  EXPECT_NE(response.content_security_policy->find("script-src 'self' 'nonce-"),
            std::string::npos);
}

}  // namespace
}  // namespace pemtrix
