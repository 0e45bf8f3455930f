/*
 * Checks the Content-Type that `media_type_for` and `respond_to_asset_request` choose from a path
 * and its content. The cases show the order the choice follows. A content signature decides first,
 * except for paths ending in `.svg`. Next comes the extension table, and `text/html` is the
 * fallback. The embedded `.woff2` fonts come out as `application/font-woff` from their bytes,
 * while a bare `a.woff2` with plain text gets `font/woff2` from the table.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/asset_response.hpp"
#include "core/embedded_assets.hpp"
#include "core/media_type.hpp"
#include "core/settings.hpp"

namespace pemtrix {
namespace {

using namespace std::string_literals;

TEST(MediaType, EachEmbeddedAssetIsServedWithItsType) {
  struct Case {
    std::string path;
    std::string type;
  };
  const Case cases[] = {
      {"/index.html", "text/html"},  // from the content
      {"/app.js", "text/javascript"},
      {"/s3-worker.js", "text/javascript"},
      {"/assets/lucide-1.49.0.min.js", "text/javascript"},
      {"/app.css", "text/css"},
      {"/favicon.svg", "image/svg+xml"},
      {"/assets/dm-mono-400.woff2", "application/font-woff"},  // from the content
      {"/assets/dm-mono-500.woff2", "application/font-woff"},
      {"/assets/manrope-400-700.woff2", "application/font-woff"},
  };
  // The case list must cover every embedded asset, so adding an asset without adding a case fails
  // here rather than going untested.
  ASSERT_EQ(embedded_asset_set().entries.size(), std::size(cases));
  for (const Case& c : cases) {
    const AssetResponse response = respond_to_asset_request(
        embedded_asset_set(), host_config().security,
        std::string(settings::kHostAssetOrigin) + c.path);
    // Each request goes through full resolution and response, so this checks the type actually
    // served, not just `media_type_for`.
    EXPECT_EQ(response.content_type, c.type) << c.path;
  }
}

// The signature check skips leading white space and ignores case for HTML tags. It needs a real
// tag or comment, which is why `<htmlish` stays CSS. Binary signatures use `s` literals so the
// embedded NUL bytes are kept.
TEST(MediaType, ContentSignatureWinsExceptForSvg) {
  struct Case {
    std::string path;
    std::string content;
    std::string type;
  };
  const Case cases[] = {
      {"page.js", "  \n<!DOCTYPE html><p>", "text/html"},  // leading white space skipped
      {"page", "<HTML>", "text/html"},                      // case-insensitive
      {"page.css", "<!-- note -->", "text/html"},
      {"a.css", "<htmlish {}", "text/css"},                 // not a tag
      {"font.bin", "wOF2\x00\x01"s, "application/font-woff"},
      {"font.bin", "wOFF\x00\x01"s, "application/font-woff"},
      {"x.txt", "\x89PNG\r\n\x1A\n....", "image/png"},
      {"x.txt", "\x00\x00\x01\x00"s, "image/x-icon"},
      {"x.txt", "%PDF-1.7", "application/pdf"},
      {"x.txt", "RIFF\x10\x00\x00\x00WEBPVP8 "s, "image/webp"},
      {"icon.svg", "<html><svg/>", "image/svg+xml"},        // sniffer skipped
      {"icon.svg", "<?xml version='1.0'?><svg/>", "image/svg+xml"},
  };
  for (const Case& c : cases) {
    // The content is streamed too, so a failure shows which signature case went wrong.
    EXPECT_EQ(media_type_for(c.path, c.content), c.type) << c.path << " / " << c.content;
  }
}

// With content that matches no signature, only the last extension of the last path segment counts.
// So `archive.tar.zip` is zip, while `dir.v2/file`, `a.` and unknown extensions fall back to
// `text/html`.
TEST(MediaType, ExtensionTableAndItsDefault) {
  struct Case {
    std::string path;
    std::string type;
  };
  const Case cases[] = {
      {"a.js", "text/javascript"},     {"a.mjs", "text/javascript"},
      {"a.css", "text/css"},           {"a.json", "application/json"},
      {"a.woff2", "font/woff2"},       {"a.png", "image/png"},
      {"a.ico", "image/vnd.microsoft.icon"}, {"a.txt", "text/plain"},
      {"a.exe", "text/html"},          {"README", "text/html"},
      {"dir.v2/file", "text/html"},    {"a.", "text/html"},
      {"archive.tar.zip", "application/zip"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(media_type_for(c.path, "plain words"), c.type) << c.path;
  }
}

}  // namespace
}  // namespace pemtrix
