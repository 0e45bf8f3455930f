#pragma once

// The page folder served as it is at each request (--dev). Only files whose
// real path lies inside the folder count, so a symbolic link cannot serve
// anything from outside it; and only what the answer needs is read: the
// asked file, plus the scripts when it is an HTML document (their digests go
// into its policy).

#include <filesystem>
#include <string_view>

#include "core/asset_response.hpp"
#include "core/config.hpp"

namespace pemtrix::server {

// Throws AssetFolderError when the folder or the resolved file cannot be read.
AssetResponse respond_from_live_folder(const std::filesystem::path& folder,
                                       const SecuritySettings& security, std::string_view address);

}  // namespace pemtrix::server
