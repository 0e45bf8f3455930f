/*
 * Implements the shared test helpers: reading files from the built page folder, a SHA-256 digest
 * encoded as Base64 through OpenSSL's BIO chain, counting substring matches, and building
 * uncompressed asset sets from literal key and content pairs.
 */
#include "test_support.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "core/asset_folder.hpp"

namespace pemtrix::test {

std::filesystem::path page_dir() { return PEMTRIX_PAGE_DIR; }

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("test cannot open " + path.string());
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string read_page_file(std::string_view key) {
  // Keys start with a slash; substr(1) drops it, so "/app.js" becomes page_dir()/"app.js" rather
  // than an absolute path, which would replace page_dir.
  return read_file(page_dir() / std::string(key.substr(1)));
}

std::string sha256_base64(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);

  BIO* base64 = BIO_new(BIO_f_base64());
  BIO* memory = BIO_new(BIO_s_mem());
  // NO_NL keeps the 44-character Base64 of the 32-byte digest on one line; the flush writes out
  // the final padded block before the memory BIO is read.
  BIO_set_flags(base64, BIO_FLAGS_BASE64_NO_NL);
  BIO_push(base64, memory);
  BIO_write(base64, digest, sizeof digest);
  (void)BIO_flush(base64);
  char* text = nullptr;
  const long length = BIO_get_mem_data(memory, &text);
  std::string encoded(text, static_cast<std::size_t>(length));
  BIO_free_all(base64);
  return encoded;
}

std::size_t count_occurrences(std::string_view text, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos;
       at = text.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

AssetSet fixture_set(std::initializer_list<FixtureFile> files) {
  std::vector<FolderFile> folder;
  for (const FixtureFile& file : files) folder.push_back({file.key, file.content});
  return uncompressed_asset_set(std::move(folder));
}

}  // namespace pemtrix::test
