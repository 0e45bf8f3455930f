// Any address the web view may ask for under the asset origin resolves to an
// asset of the page, and is answered in full.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/asset_response.hpp"
#include "core/config.hpp"
#include "core/request_resolution.hpp"
#include "core/settings.hpp"
#include "fuzz_support.hpp"

using namespace pemtrix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const SecuritySettings security = host_config().security;
  fuzz::InputReader input(data, size);
  const std::uint8_t form = input.byte();
  const std::string_view tail = input.rest();

  fuzz::require(fuzz::is_valid_utf8(percent_decode(tail)), "percent_decode gives UTF-8");

  // Mostly under the asset origin; now and then an address outside it.
  const std::string address = (form & 7) != 0 ? std::string(settings::kHostAssetOrigin) + std::string(tail)
                                              : std::string(tail);
  const ResolvedRequest resolved = resolve_request(fuzz::page_set(), address, settings::kHostAssetOrigin);
  fuzz::require(resolved.asset != nullptr, "every address resolves to an asset");
  fuzz::require(fuzz::is_valid_utf8(resolved.path), "the resolved path is UTF-8");

  if ((form & 0x80) != 0) {  // the full answer costs more; half the inputs get it
    const AssetResponse response =
        respond_to_asset_request(fuzz::page_set(), security, address, [] { return std::uint64_t{7}; });
    fuzz::require(response.status == 200, "every address is answered with 200");
    fuzz::require(!response.content_type.empty(), "every answer has a media type");
  }
  return 0;
}
