/*
 * Maps a request address to an asset. request_path cuts off the query, the fragment, the asset
 * origin and one trailing slash, then percent-decodes what is left. find_asset tries a few
 * spellings of that path before falling back to "/index.html".
 */
#include "core/request_resolution.hpp"

#include "core/text_affix.hpp"
#include "core/utf8_text.hpp"

namespace pemtrix {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both hex digits must lie inside the text: "%41" at the very end still decodes, while a final
    // "%4" is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        // A decoded byte can start or break a UTF-8 sequence; the whole result is repaired only
        // after the loop.
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  return to_valid_utf8(bytes);
}

std::string request_path(std::string_view address, std::string_view asset_origin) {
  std::string_view path = address.substr(0, address.find_first_of("?#"));
  path = has_prefix(path, asset_origin) ? path.substr(asset_origin.size()) : std::string_view{};
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);

  std::string decoded = percent_decode(path);
  if (decoded.empty()) return "index.html";
  // Only one leading slash is removed. The origin plus "/" first loses its trailing slash, becomes
  // empty and yields "index.html".
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

const AssetEntry* find_asset(const AssetSet& set, std::string_view path) {
  const std::string key = "/" + std::string(path);
  // For path "docs" the lookups are "/docs", "/docs.html" and "/docs/index.html", in that order.
  for (const std::string& candidate : {key, key + ".html", key + "/index.html"}) {
    if (const AssetEntry* entry = set.find(candidate)) return entry;
  }
  return set.find("/index.html");
}

ResolvedRequest resolve_request(const AssetSet& set, std::string_view address,
                                std::string_view asset_origin) {
  ResolvedRequest resolved;
  resolved.path = request_path(address, asset_origin);
  resolved.asset = find_asset(set, resolved.path);
  return resolved;
}

}  // namespace pemtrix
