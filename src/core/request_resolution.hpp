#pragma once

// Mapping a request address under the host asset origin to an asset of the
// set. Query and fragment are ignored, one trailing slash is ignored, the path
// is percent-decoded, and a path outside the set falls back to the page
// document, so with "/index.html" present every address finds an asset.

#include <string>
#include <string_view>

#include "core/asset_set.hpp"

namespace pemtrix {

// The decoded request path without its leading "/" ("index.html" for the
// origin itself). An address outside the asset origin counts as empty.
std::string request_path(std::string_view address, std::string_view asset_origin);

// Percent-decoding; a "%" without two hex digits stays as it is. The result
// is valid UTF-8 (invalid sequences become U+FFFD).
std::string percent_decode(std::string_view text);

// The path itself, then path + ".html", path + "/index.html", then
// "index.html". Null only when the set has no "/index.html".
const AssetEntry* find_asset(const AssetSet& set, std::string_view path);

struct ResolvedRequest {
  std::string path;                  // as decoded from the address
  const AssetEntry* asset = nullptr;
};

ResolvedRequest resolve_request(const AssetSet& set, std::string_view address,
                                std::string_view asset_origin);

}  // namespace pemtrix
