/*
 * Checks line-end normalisation and the digest built on top of it. `script_digest_source` hashes
 * the normalised text with SHA-256 and wraps the Base64 result as `'sha256-…'`, so CRLF, lone CR
 * and LF versions of a script share one digest.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/script_digest.hpp"
#include "test_support.hpp"

namespace pemtrix {
namespace {

// Each CR LF pair becomes one LF, and every other CR becomes one LF on its own.
TEST(LineEnds, CrLfAndLoneCrBecomeLf) {
  struct Case {
    std::string text;
    std::string normalised;
  };
  const Case cases[] = {
      {"", ""},
      {"a\r\nb", "a\nb"},
      {"a\rb", "a\nb"},
      {"a\n\rb", "a\n\nb"},     // LF CR is two line ends
      {"a\r\r\nb", "a\n\nb"},   // lone CR, then a pair
      {"\r\n\r\n", "\n\n"},
      {"end\r", "end\n"},
      {"no breaks", "no breaks"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalise_line_ends(c.text), c.normalised);
}

TEST(ScriptDigest, IsTheSha256SourceOfTheNormalisedText) {
  // Known answer: SHA-256 of nothing.
  EXPECT_EQ(script_digest_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");

  const std::string unix_text = "let a = 1;\nlet b = 2;\n";
  const std::string expected = "'sha256-" + test::sha256_base64(unix_text) + "'";
  EXPECT_EQ(script_digest_source(unix_text), expected);
  EXPECT_EQ(script_digest_source("let a = 1;\r\nlet b = 2;\r\n"), expected);
  EXPECT_EQ(script_digest_source("let a = 1;\rlet b = 2;\r"), expected);
  // Normalisation never merges lines, so an extra blank line gives a different digest.
  EXPECT_NE(script_digest_source("let a = 1;\n\nlet b = 2;\n"), expected);
  // The length is 8 for `'sha256-`, plus 44 Base64 characters for 32 digest bytes, plus 1 for the
  // closing quote, giving 53.
  EXPECT_EQ(expected.size(), 53u);
}

}  // namespace
}  // namespace pemtrix
