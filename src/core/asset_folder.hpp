#pragma once

// Reading the page folder: the input of the build-time packer and of the
// workspace server's live mode.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/asset_set.hpp"

namespace pemtrix {

struct FolderFile {
  std::string key;    // "/" + relative path, forward slashes
  std::string bytes;  // exact file content
};

class AssetFolderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Every regular file below the folder except hidden ones (name starting with
// "."), sorted by key. Throws AssetFolderError
// when the folder is missing or a file cannot be read.
std::vector<FolderFile> read_asset_folder(const std::filesystem::path& folder);

// Keys of the script files (".js") in the order their digests are listed:
// "/s3-worker.js", "/app.js", the icon library ("/assets/lucide-*"), then
// any other script by key.
std::vector<std::string> script_keys_in_digest_order(const std::vector<FolderFile>& files);

// Policy digests of the folder's scripts, in that order.
std::vector<std::string> script_digests_of(const std::vector<FolderFile>& files);

// Every HTML document of the folder; each gets an (empty) entry in the
// per-document digest table.
std::vector<std::string> html_document_keys(const std::vector<FolderFile>& files);

// An asset set over the files as they are (not compressed); the set keeps
// the files alive.
AssetSet uncompressed_asset_set(std::vector<FolderFile> files);

}  // namespace pemtrix
