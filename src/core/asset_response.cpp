#include "core/asset_response.hpp"

#include "core/brotli_codec.hpp"
#include "core/media_type.hpp"
#include "core/request_resolution.hpp"
#include "core/settings.hpp"
#include "core/utf8_text.hpp"

namespace pemtrix {

namespace {

bool is_html_key(std::string_view key) {
  constexpr std::string_view kSuffix = ".html";
  return key.size() >= kSuffix.size() && key.substr(key.size() - kSuffix.size()) == kSuffix;
}

AssetResponse error_response(int status, std::string message) {
  return {status, "text/plain; charset=utf-8", std::nullopt, std::move(message) + "\n"};
}

}  // namespace

std::string expand_asset(const AssetEntry& entry) {
  if (!entry.is_brotli) return std::string(entry.stored);
  return brotli_expand(entry.stored, entry.expanded_size);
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
    response.body = expand_asset(asset);
  } catch (const std::exception& error) {
    return error_response(500, "Asset " + std::string(asset.key) + " cannot be expanded: " +
                                   error.what());
  }
  response.content_type = std::string(media_type_for(request.path, response.body));

  if (is_html_key(asset.key) && security.content_security_policy) {
    PolicedDocument document =
        extend_policy(*security.content_security_policy, security.policy_extension, set, asset.key,
                      to_valid_utf8(response.body), next_nonce);
    response.content_security_policy = serialise_policy(document.directives);
    response.body = std::move(document.body);
  }
  return response;
}

}  // namespace pemtrix
