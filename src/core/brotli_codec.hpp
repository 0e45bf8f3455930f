#pragma once

// Brotli (RFC 7932) streams for the asset set: compressed once when the host
// is built, expanded each time an asset is served.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pemtrix {

class BrotliError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class BrotliContent { Generic, Text, Font };

// Throws BrotliError for a corrupt or truncated stream, and for one that would
// expand beyond max_size (a few bytes of Brotli can ask for gigabytes).
// expected_size is a capacity hint only; the stream decides the real size.
std::string brotli_expand(std::string_view stream, std::size_t expected_size = 0,
                          std::size_t max_size = SIZE_MAX);

// Quality 11 with the largest standard window.
std::string brotli_compress(std::string_view data, BrotliContent content = BrotliContent::Generic);

}  // namespace pemtrix
