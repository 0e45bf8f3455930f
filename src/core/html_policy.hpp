#pragma once

// The policy sent with an HTML document of the asset set: the configured
// directives, with script-src and style-src extended by the set's digests,
// the document's own digests and per-response nonces for placeholders.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/asset_set.hpp"
#include "core/config.hpp"
#include "core/content_security_policy.hpp"

namespace pemtrix {

// Stand-ins a document may carry where a per-response nonce belongs.
inline constexpr std::string_view kScriptNoncePlaceholder = "__PEMTRIX_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__PEMTRIX_STYLE_NONCE__";

using NonceGenerator = std::function<std::uint64_t()>;

// 64 bits from the system's CSPRNG (OpenSSL here, CNG on Windows): a nonce
// an attacker could guess is no nonce.
std::uint64_t random_nonce();

struct PolicedDocument {
  CspDirectiveList directives;
  std::string body;  // the document text, placeholders replaced
};

PolicedDocument extend_policy(const CspDirectiveList& configured, const PolicyExtension& extension,
                              const AssetSet& set, std::string_view key,
                              std::string_view document_text,
                              const NonceGenerator& next_nonce = random_nonce);

}  // namespace pemtrix
