/*
 * Answers asset-origin requests: respond_to_asset_request resolves the address to an entry,
 * expands it with expand_asset, and picks the media type from path and content. For an HTML
 * document, when a policy is configured, it rewrites the body through extend_policy and returns
 * the serialised directives as well. Failures turn into plain-text bodies: 404 when nothing
 * resolves, 500 when expansion throws.
 */
#include "core/asset_response.hpp"

#include "core/brotli_codec.hpp"
#include "core/media_type.hpp"
#include "core/request_resolution.hpp"
#include "core/settings.hpp"
#include "core/text_affix.hpp"
#include "core/utf8_text.hpp"

namespace pemtrix {

namespace {

AssetResponse error_response(int status, std::string message) {
  return {status, "text/plain; charset=utf-8", std::nullopt, std::move(message) + "\n"};
}

}  // namespace

std::string expand_asset(const AssetEntry& entry) {
  if (!entry.is_brotli) return std::string(entry.stored);
  // The set records each file's size; a stream that gives anything else is
  // damaged, and one that would give more is stopped at that size.
  std::string bytes = brotli_expand(entry.stored, entry.expanded_size, entry.expanded_size);
  // Worked example: an entry recorded at 1000 bytes whose stream yields 990 throws, naming both
  // numbers.
  if (bytes.size() != entry.expanded_size) {
    throw BrotliError("Brotli stream gives " + std::to_string(bytes.size()) + " bytes, not the " +
                      std::to_string(entry.expanded_size) + " the asset set records");
  }
  return bytes;
}

AssetResponse respond_to_asset_request(const AssetSet& set, const SecuritySettings& security,
                                       std::string_view address,
                                       const NonceGenerator& next_nonce) {
  const ResolvedRequest request = resolve_request(set, address, settings::kHostAssetOrigin);
  if (request.asset == nullptr) {
    // Only a set without its page document gets here.
    return error_response(404, "No asset for \"/" + request.path +
                                   "\" and no /index.html to fall back to.");
  }
  const AssetEntry& asset = *request.asset;

  AssetResponse response;
  try {
    // Any exception from expansion becomes a 500 answer naming the asset key and the reason.
    response.body = expand_asset(asset);
  } catch (const std::exception& error) {
    return error_response(500, "Asset " + std::string(asset.key) + " cannot be expanded: " +
                                   error.what());
  }
  // The type is chosen from the resolved path and the expanded bytes, before any policy rewrite
  // changes the body.
  response.content_type = std::string(media_type_for(request.path, response.body));

  if (has_suffix(asset.key, ".html") && security.content_security_policy) {
    PolicedDocument document =
        extend_policy(*security.content_security_policy, security.policy_extension, set, asset.key,
                      to_valid_utf8(response.body), next_nonce);
    response.content_security_policy = serialise_policy(document.directives);
    // The served body is the policed document, with its nonces in place.
    response.body = std::move(document.body);
  }
  return response;
}

}  // namespace pemtrix
