#pragma once

// The one operation behind the host asset origin: answer a request address
// from the asset set with status, media type, body and, for an HTML
// document, the content security policy.

#include <optional>
#include <string>
#include <string_view>

#include "core/asset_set.hpp"
#include "core/config.hpp"
#include "core/html_policy.hpp"

namespace pemtrix {

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::optional<std::string> content_security_policy;
  std::string body;
};

// The entry's bytes as served: expanded when stored as Brotli.
std::string expand_asset(const AssetEntry& entry);

AssetResponse respond_to_asset_request(const AssetSet& set, const SecuritySettings& security,
                                       std::string_view address,
                                       const NonceGenerator& next_nonce = random_nonce);

}  // namespace pemtrix
