/*
 * Makes a content-security-policy hash source for a script by normalising its line ends, hashing
 * the result with SHA-256 and putting the Base64 digest inside quotes.
 */
#include "core/script_digest.hpp"

#include "core/crypto_primitives.hpp"

namespace pemtrix {

std::string normalise_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // A CRLF pair consumes both bytes, so "a\r\nb" and "a\rb" both become "a\nb" and hash the
      // same.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string script_digest_source(std::string_view script_text) {
  const Sha256Digest digest = sha256_digest(normalise_line_ends(script_text));
  return "'sha256-" + base64_encode(digest.data(), digest.size()) + "'";
}

}  // namespace pemtrix
