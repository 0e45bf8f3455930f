#pragma once

// Helpers shared by the C++ tests: the real page folder, file reading, and an
// independent SHA-256/Base64 (OpenSSL's BIO chain, not the code under test).

#include <filesystem>
#include <string>
#include <string_view>

#include "core/asset_set.hpp"

namespace pemtrix::test {

std::filesystem::path page_dir();
std::string read_file(const std::filesystem::path& path);
std::string read_page_file(std::string_view key);  // "/app.js" -> dist/app.js

std::string sha256_base64(std::string_view bytes);

std::size_t count_occurrences(std::string_view text, std::string_view needle);

// A small uncompressed set from {key, content} pairs; it owns its bytes.
struct FixtureFile {
  std::string key;
  std::string content;
};
AssetSet fixture_set(std::initializer_list<FixtureFile> files);

}  // namespace pemtrix::test
