#include "core/asset_folder.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "core/script_digest.hpp"

namespace pemtrix {

namespace fs = std::filesystem;

namespace {

bool has_suffix(const std::string& text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         std::string_view(text).substr(text.size() - suffix.size()) == suffix;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw AssetFolderError("cannot open " + path.string() + " for reading");
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) throw AssetFolderError("cannot read " + path.string());
  return content.str();
}

std::size_t depth(const std::string& key) {
  return static_cast<std::size_t>(std::count(key.begin(), key.end(), '/'));
}

}  // namespace

std::vector<FolderFile> read_asset_folder(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    throw AssetFolderError("page folder " + folder.string() + " does not exist or is not a folder");
  }
  std::vector<FolderFile> files;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    // Editor and system leftovers (".app.js.swp", ".DS_Store") are not page files.
    if (it->path().filename().string().front() == '.') {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    const std::string relative = fs::relative(it->path(), folder).generic_string();
    files.push_back({"/" + relative, read_file(it->path())});
  }
  if (error) throw AssetFolderError("cannot list " + folder.string() + ": " + error.message());
  std::sort(files.begin(), files.end(),
            [](const FolderFile& a, const FolderFile& b) { return a.key < b.key; });
  return files;
}

std::vector<std::string> script_keys_in_digest_order(const std::vector<FolderFile>& files) {
  std::vector<std::string> keys;
  for (const FolderFile& file : files) {
    if (has_suffix(file.key, ".js")) keys.push_back(file.key);
  }
  // The policy has always listed the worker script, the page script, then the
  // icon library. Shallow files first and, within a level, names in descending
  // order yields exactly that from the folder alone (s3-worker.js, app.js,
  // assets/lucide-*.js), so the header stays the same from build to build.
  std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
    const std::size_t depth_a = depth(a);
    const std::size_t depth_b = depth(b);
    return depth_a != depth_b ? depth_a < depth_b : a > b;
  });
  return keys;
}

std::vector<std::string> script_digests_of(const std::vector<FolderFile>& files) {
  std::vector<std::string> digests;
  for (const std::string& key : script_keys_in_digest_order(files)) {
    const auto file = std::find_if(files.begin(), files.end(),
                                   [&](const FolderFile& f) { return f.key == key; });
    digests.push_back(script_digest_source(file->bytes));
  }
  return digests;
}

std::vector<std::string> html_document_keys(const std::vector<FolderFile>& files) {
  std::vector<std::string> keys;
  for (const FolderFile& file : files) {
    if (has_suffix(file.key, ".html")) keys.push_back(file.key);
  }
  return keys;
}

AssetSet uncompressed_asset_set(std::vector<FolderFile> files) {
  auto owned = std::make_shared<const std::vector<FolderFile>>(std::move(files));
  AssetSet set;
  for (const FolderFile& file : *owned) {
    set.entries.push_back({file.key, file.bytes, false, file.bytes.size()});
  }
  sort_entries(set);
  set.script_digests = script_digests_of(*owned);
  for (const std::string& key : html_document_keys(*owned)) set.document_digests[key] = {};
  set.storage = owned;
  return set;
}

}  // namespace pemtrix
