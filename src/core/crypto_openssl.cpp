/*
 * Implements the core's hash, Base64 and random primitives with OpenSSL's EVP and RAND calls,
 * turning each library failure into an exception.
 */
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <stdexcept>
#include <vector>

#include "core/crypto_primitives.hpp"

namespace pemtrix {

Sha256Digest sha256_digest(std::string_view data) {
  Sha256Digest digest{};
  unsigned int size = 0;
  // A reported length other than 32 also counts as a failure.
  if (EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
      size != digest.size()) {
    throw std::runtime_error("OpenSSL could not compute a SHA-256 digest");
  }
  return digest;
}

std::string base64_encode(const unsigned char* bytes, std::size_t size) {
  // Keeps both the size and the four-per-three output length within int; e.g. 5 bytes get a 9-byte
  // buffer, which holds 8 characters plus the NUL that EVP_EncodeBlock writes.
  if (size > INT_MAX / 4 * 3) throw std::length_error("too much data to encode in Base64");
  std::vector<unsigned char> text(4 * ((size + 2) / 3) + 1);
  const int length = EVP_EncodeBlock(text.data(), bytes, static_cast<int>(size));
  return std::string(reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(length));
}

void fill_random_bytes(void* buffer, std::size_t size) {
  if (size > INT_MAX || RAND_bytes(static_cast<unsigned char*>(buffer), static_cast<int>(size)) != 1) {
    throw std::runtime_error("OpenSSL's random generator failed to produce random bytes");
  }
}

}  // namespace pemtrix
