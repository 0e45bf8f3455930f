#pragma once

#include "core/asset_set.hpp"

namespace pemtrix {

// The page folder as packed into the executable at build time. Defined by the
// source that pack_assets generates (target pemtrix_assets).
const AssetSet& embedded_asset_set();

}  // namespace pemtrix
