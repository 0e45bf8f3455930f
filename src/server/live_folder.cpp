/*
 * Answers one asset request from the page folder as it is on disk at that moment. It lists the
 * folder's files, resolves the address against a set with names only and empty contents, then
 * builds a second set in which only the resolved file, plus every .js file when that file is
 * .html, carries its bytes. That second set goes to the shared responder.
 */
#include "server/live_folder.hpp"

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/asset_folder.hpp"
#include "core/request_resolution.hpp"
#include "core/settings.hpp"
#include "core/text_affix.hpp"

namespace pemtrix::server {

namespace fs = std::filesystem;

namespace {

struct LiveFile {
  std::string key;  // "/" + path relative to the folder, forward slashes
  fs::path real;    // where its bytes are, inside the folder
};

// Compares path elements from the front: /p/a/b lies inside /p, but /p itself and /pq do not,
// since "pq" and "p" differ as elements.
bool lies_inside(const fs::path& real, const fs::path& root) {
  const auto [root_end, _] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
  return root_end == root.end() && real != root;
}

// The files a request may be answered with, found by name only. Hidden
// names (".app.js.swp", ".git") are skipped like the packer skips them.
std::vector<LiveFile> list_live_files(const fs::path& folder) {
  std::error_code error;
  const fs::path root = fs::canonical(folder, error);
  if (error || !fs::is_directory(root)) {
    throw AssetFolderError("page folder " + folder.string() + " does not exist or is not a folder");
  }
  std::vector<LiveFile> files;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().filename().string().front() == '.') {
      // Without this the iterator would still descend into the hidden folder after the continue.
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    std::error_code ignored;
    // Resolving symbolic links means a link pointing outside the root fails lies_inside and is
    // dropped; the key still uses the link's own name inside the folder.
    const fs::path real = fs::canonical(it->path(), ignored);
    if (ignored || !lies_inside(real, root) || !fs::is_regular_file(real, ignored)) continue;
    files.push_back({"/" + it->path().lexically_relative(root).generic_string(), real});
  }
  // A listing error ends the loop and fails the whole request rather than serving a partial list.
  if (error) throw AssetFolderError("cannot list " + folder.string() + ": " + error.message());
  return files;
}

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw AssetFolderError("cannot open " + path.string() + " for reading");
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) throw AssetFolderError("cannot read " + path.string());
  return content.str();
}

// The folder's files with the bytes of those whose key passes `wanted`.
std::vector<FolderFile> with_bytes(const std::vector<LiveFile>& files,
                                   const std::function<bool(const std::string&)>& wanted) {
  std::vector<FolderFile> result;
  result.reserve(files.size());
  for (const LiveFile& file : files) {
    result.push_back({file.key, wanted(file.key) ? read_bytes(file.real) : std::string()});
  }
  return result;
}

}  // namespace

AssetResponse respond_from_live_folder(const fs::path& folder, const SecuritySettings& security,
                                       std::string_view address) {
  const std::vector<LiveFile> files = list_live_files(folder);

  // Resolve by names alone, then read what that answer needs.
  const AssetSet names = uncompressed_asset_set(with_bytes(files, [](const std::string&) {
    return false;
  }));
  const ResolvedRequest resolved = resolve_request(names, address, settings::kHostAssetOrigin);
  const std::string key = resolved.asset ? std::string(resolved.asset->key) : std::string();
  const bool document = has_suffix(key, ".html");
  // When nothing resolves, the key is empty and matches no key, since every key starts with "/",
  // and document is false, so no file is read.
  const AssetSet live = uncompressed_asset_set(with_bytes(files, [&](const std::string& candidate) {
    return candidate == key || (document && has_suffix(candidate, ".js"));
  }));
  return respond_to_asset_request(live, security, address);
}

}  // namespace pemtrix::server
