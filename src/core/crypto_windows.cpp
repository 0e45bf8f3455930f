// windows.h first: bcrypt.h and wincrypt.h build on its types.
#include <windows.h>

#include <bcrypt.h>
#include <wincrypt.h>

#include <climits>
#include <stdexcept>
#include <string>

#include "core/crypto_primitives.hpp"

namespace pemtrix {

namespace {

// Used as the status when the API call cannot be made at all, so those cases share the one failure
// path and its exception.
constexpr NTSTATUS kInvalidParameter = static_cast<NTSTATUS>(0xC000000DL);

// Opened once and kept: the provider is safe to share between threads.
BCRYPT_ALG_HANDLE sha256_provider() {
  // The lambda runs once per process; a failed open is kept as null, and every later digest then
  // throws instead of retrying.
  static const BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE opened = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
      return BCRYPT_ALG_HANDLE{nullptr};
    }
    return opened;
  }();
  return provider;
}

}  // namespace

Sha256Digest sha256_digest(std::string_view data) {
  Sha256Digest digest{};
  const BCRYPT_ALG_HANDLE provider = sha256_provider();
  // The input pointer is cast to non-const only because BCryptHash takes a PUCHAR; sizes above
  // ULONG_MAX are refused before the narrowing cast.
  const NTSTATUS status =
      !provider ? kInvalidParameter
      : data.size() > ULONG_MAX
          ? kInvalidParameter
          : BCryptHash(provider, nullptr, 0, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
                       static_cast<ULONG>(data.size()), digest.data(), static_cast<ULONG>(digest.size()));
  if (!BCRYPT_SUCCESS(status)) {
    throw std::runtime_error("Windows could not compute a SHA-256 digest (status " +
                             std::to_string(static_cast<unsigned long>(status)) + ")");
  }
  return digest;
}

std::string base64_encode(const unsigned char* bytes, std::size_t size) {
  // Zero bytes encode to empty text, so no call is needed.
  if (size == 0) return {};
  // Keeps size within DWORD, with room for the larger encoded length.
  if (size > ULONG_MAX / 2) throw std::length_error("too much data to encode in Base64");
  const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  DWORD length = 0;
  // The first call has no buffer and only asks for the length the second call needs, NUL included.
  if (!CryptBinaryToStringA(bytes, static_cast<DWORD>(size), flags, nullptr, &length)) {
    throw std::runtime_error("Windows could not encode Base64");
  }
  std::string text(length, '\0');
  if (!CryptBinaryToStringA(bytes, static_cast<DWORD>(size), flags, text.data(), &length)) {
    throw std::runtime_error("Windows could not encode Base64");
  }
  text.resize(length);  // the second call reports the length without the NUL
  return text;
}

void fill_random_bytes(void* buffer, std::size_t size) {
  // A null algorithm handle together with the system-preferred flag draws from the system's
  // default generator.
  const NTSTATUS status = size > ULONG_MAX
      ? kInvalidParameter
      : BCryptGenRandom(nullptr, static_cast<PUCHAR>(buffer), static_cast<ULONG>(size),
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (!BCRYPT_SUCCESS(status)) {
    throw std::runtime_error("Windows' random generator failed to produce random bytes");
  }
}

}  // namespace pemtrix
