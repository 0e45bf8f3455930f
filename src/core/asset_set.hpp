#pragma once

// The asset set: the page's files keyed by path ("/app.js"), each stored as
// one Brotli stream (or plain bytes for a live folder), plus the digests the
// content security policy needs. Entries are sorted by key for lookup.

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pemtrix {

struct AssetEntry {
  std::string_view key;     // "/" + path relative to the page folder
  std::string_view stored;  // Brotli stream, or the file itself when !is_brotli
  bool is_brotli = true;
  std::size_t expanded_size = 0;
};

// Digests (CSP source form) that apply to one HTML document only.
struct DocumentDigests {
  std::vector<std::string> scripts;
  std::vector<std::string> styles;
};

struct AssetSet {
  std::vector<AssetEntry> entries;  // sorted by key
  // Digests of the set's scripts, applied to every HTML document of the set.
  std::vector<std::string> script_digests;
  std::vector<std::string> style_digests;
  std::map<std::string, DocumentDigests, std::less<>> document_digests;
  // Keeps the bytes behind the views alive for a set built at run time; the
  // embedded set views static arrays and leaves this empty.
  std::shared_ptr<const void> storage;

  const AssetEntry* find(std::string_view key) const {
    auto at = std::lower_bound(entries.begin(), entries.end(), key,
                               [](const AssetEntry& e, std::string_view k) { return e.key < k; });
    return at != entries.end() && at->key == key ? &*at : nullptr;
  }
};

inline void sort_entries(AssetSet& set) {
  std::sort(set.entries.begin(), set.entries.end(),
            [](const AssetEntry& a, const AssetEntry& b) { return a.key < b.key; });
}

}  // namespace pemtrix
