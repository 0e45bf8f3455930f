#pragma once

// Writes the C++ source that defines the embedded asset set: one byte array
// per stored stream and the table that points at them.

#include <cstddef>
#include <string>
#include <vector>

namespace pemtrix::packer {

struct PackedAsset {
  std::string key;
  std::string stored;  // Brotli stream
  std::size_t expanded_size = 0;
};

struct PackedSet {
  std::vector<PackedAsset> assets;  // sorted by key
  std::vector<std::string> script_digests;
  std::vector<std::string> html_documents;
};

std::string asset_set_source(const PackedSet& set, const std::string& folder_label);

// A C++ string literal for any bytes (octal escapes, no trigraph or
// hex-escape pitfalls).
std::string cpp_string_literal(const std::string& text);

}  // namespace pemtrix::packer
