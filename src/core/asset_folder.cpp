/*
 * Turns a page folder on disk into the inputs of an asset set: read_asset_folder walks it
 * recursively, skips dot-named entries and anything not a regular file, and returns each file's
 * bytes under a "/"-prefixed key, sorted. The script-order, digest and document helpers all work
 * over that list. uncompressed_asset_set wraps it into a set whose entries view the files' strings
 * directly, with a shared pointer kept in the set holding those strings alive.
 */
#include "core/asset_folder.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "core/script_digest.hpp"
#include "core/text_affix.hpp"

namespace pemtrix {

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw AssetFolderError("cannot open " + path.string() + " for reading");
  std::ostringstream content;
  content << in.rdbuf();
  // Opening can succeed while reading still fails; bad() after the copy catches that case.
  if (in.bad()) throw AssetFolderError("cannot read " + path.string());
  return content.str();
}

}  // namespace

std::vector<FolderFile> read_asset_folder(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    throw AssetFolderError("page folder " + folder.string() + " does not exist or is not a folder");
  }
  std::vector<FolderFile> files;
  // The error_code overloads stop the loop on a listing failure, which is then reported below as
  // AssetFolderError instead of a filesystem_error.
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    // Editor and system leftovers (".app.js.swp", ".DS_Store") are not page files.
    if (it->path().filename().string().front() == '.') {
      // A dot-named folder is skipped whole: recursion into it is cancelled, so a file like
      // ".git/config" is never read.
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    // generic_string uses '/' whatever the platform's separator, so a file img/a.png below the
    // folder gets the key "/img/a.png".
    const std::string relative = fs::relative(it->path(), folder).generic_string();
    files.push_back({"/" + relative, read_file(it->path())});
  }
  if (error) throw AssetFolderError("cannot list " + folder.string() + ": " + error.message());
  // Key order is what AssetSet::find's binary search relies on.
  std::sort(files.begin(), files.end(),
            [](const FolderFile& a, const FolderFile& b) { return a.key < b.key; });
  return files;
}

std::vector<std::string> script_keys_in_digest_order(const std::vector<FolderFile>& files) {
  std::vector<std::string> scripts;
  for (const FolderFile& file : files) {
    if (has_suffix(file.key, ".js")) scripts.push_back(file.key);
  }
  // The policy lists the worker script, the page script, then the icon
  // library (whose name carries its version); any other script follows in
  // key order, so the header stays the same from build to build.
  const auto place = [](const std::string& key) {
    if (key == "/s3-worker.js") return 0;
    if (key == "/app.js") return 1;
    if (has_prefix(key, "/assets/lucide-")) return 2;
    return 3;
  };
  // stable_sort keeps key order among scripts with the same place, so "/a.js", "/app.js",
  // "/s3-worker.js" become "/s3-worker.js", "/app.js", "/a.js".
  std::stable_sort(scripts.begin(), scripts.end(), [&](const std::string& a, const std::string& b) {
    return place(a) < place(b);
  });
  return scripts;
}

std::vector<std::string> script_digests_of(const std::vector<FolderFile>& files) {
  std::vector<std::string> digests;
  for (const std::string& key : script_keys_in_digest_order(files)) {
    // Every key came from files, so this search finds its file; it is a linear search for each
    // script.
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
  // The files move into a shared const vector first, so the string_views stored in the entries
  // point at strings that will not move again.
  auto owned = std::make_shared<const std::vector<FolderFile>>(std::move(files));
  AssetSet set;
  for (const FolderFile& file : *owned) {
    set.entries.push_back({file.key, file.bytes, false, file.bytes.size()});
  }
  sort_entries(set);
  set.script_digests = script_digests_of(*owned);
  // Each HTML document gets an empty digest entry.
  for (const std::string& key : html_document_keys(*owned)) set.document_digests[key] = {};
  set.storage = owned;
  return set;
}

}  // namespace pemtrix
