/*
 * Prepares an asset-set HTML document for serving. extend_policy copies the configured directives
 * and the text, swaps each nonce placeholder for a fresh number, and appends those nonces and the
 * set's and the document's digests to script-src and style-src. Script placeholders are replaced
 * before style ones.
 */
#include "core/html_policy.hpp"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "core/crypto_primitives.hpp"

namespace pemtrix {

namespace {

// Replaces every placeholder with its own fresh nonce and returns the nonce
// sources in document order.
std::vector<std::string> replace_placeholders(std::string& text, std::string_view placeholder,
                                              const NonceGenerator& next_nonce) {
  std::vector<std::string> sources;
  std::size_t at = 0;
  // Searching on from after the inserted nonce keeps replaced text from being scanned again; e.g.
  // "a __PEMTRIX_SCRIPT_NONCE__ b" with a generator returning 42 gives "a 42 b" and the source
  // "'nonce-42'".
  while ((at = text.find(placeholder, at)) != std::string::npos) {
    const std::string nonce = std::to_string(next_nonce());
    text.replace(at, placeholder.size(), nonce);
    at += nonce.size();
    sources.push_back("'nonce-" + nonce + "'");
  }
  return sources;
}

void extend_directive(CspDirectiveList& directives, std::string_view name,
                      const std::vector<std::string>& nonces,
                      const std::vector<std::string>& digests) {
  // With nothing to add, the directive is left as it is, and a missing one is not created.
  if (nonces.empty() && digests.empty()) return;
  CspDirective* directive = find_directive(directives, name);
  if (directive == nullptr) {
    directives.push_back({std::string(name), {}});
    directive = &directives.back();
  }
  auto& sources = directive->sources;
  // Without 'self', a newly created directive would allow only the listed nonces and digests,
  // which would block the document's own same-origin files.
  if (std::find(sources.begin(), sources.end(), "'self'") == sources.end()) {
    sources.emplace_back("'self'");
  }
  sources.insert(sources.end(), nonces.begin(), nonces.end());
  sources.insert(sources.end(), digests.begin(), digests.end());
}

std::vector<std::string> concat(const std::vector<std::string>& a,
                                const std::vector<std::string>& b) {
  std::vector<std::string> all = a;
  all.insert(all.end(), b.begin(), b.end());
  return all;
}

}  // namespace

std::uint64_t random_nonce() {
  std::uint64_t value = 0;
  fill_random_bytes(&value, sizeof value);
  return value;
}

PolicedDocument extend_policy(const CspDirectiveList& configured, const PolicyExtension& extension,
                              const AssetSet& set, std::string_view key,
                              std::string_view document_text, const NonceGenerator& next_nonce) {
  PolicedDocument result{configured, std::string(document_text)};
  // A document with no entry in document_digests uses this empty set, so only the set-wide digests
  // are added.
  static const DocumentDigests kNone;
  const auto own = set.document_digests.find(key);
  const DocumentDigests& document = own == set.document_digests.end() ? kNone : own->second;

  if (extension.script_src) {
    const auto nonces = replace_placeholders(result.body, kScriptNoncePlaceholder, next_nonce);
    extend_directive(result.directives, "script-src", nonces,
                     concat(set.script_digests, document.scripts));
  }
  if (extension.style_src) {
    const auto nonces = replace_placeholders(result.body, kStyleNoncePlaceholder, next_nonce);
    extend_directive(result.directives, "style-src", nonces,
                     concat(set.style_digests, document.styles));
  }
  return result;
}

}  // namespace pemtrix
