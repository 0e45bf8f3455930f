#pragma once

// The few cryptographic primitives the core needs, from the system's own
// library: OpenSSL on Linux, CNG (bcrypt) and crypt32 on Windows. Everything
// above this header is the same on every platform.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace pemtrix {

using Sha256Digest = std::array<unsigned char, 32>;

// Throws std::runtime_error when the library cannot compute it.
Sha256Digest sha256_digest(std::string_view data);

// Standard Base64 with padding, on one line.
std::string base64_encode(const unsigned char* bytes, std::size_t size);

// Fills buffer with bytes from the system's secure random generator; throws
// std::runtime_error when it fails.
void fill_random_bytes(void* buffer, std::size_t size);

}  // namespace pemtrix
