/*
 * Shared fuzz helpers: the page folder read once into an uncompressed asset set, an abort that
 * names a broken property, and a UTF-8 check.
 */
#include "fuzz_support.hpp"

#include <cstdio>
#include <cstdlib>

#include "core/asset_folder.hpp"
#include "core/utf8_text.hpp"

namespace pemtrix::fuzz {

const AssetSet& page_set() {
  static const AssetSet set = uncompressed_asset_set(read_asset_folder(PEMTRIX_PAGE_DIR));
  return set;
}

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

// Text counts as valid UTF-8 exactly when repairing it with to_valid_utf8 changes nothing.
bool is_valid_utf8(std::string_view text) { return to_valid_utf8(text) == text; }

}  // namespace pemtrix::fuzz
