#pragma once

// What the fuzz targets share: the real page folder as an asset set, and a
// way to cut one fuzz input into several values.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/asset_set.hpp"

namespace pemtrix::fuzz {

// The page folder the host is built from, read once, not compressed.
const AssetSet& page_set();

// Stops the target when a property the code promises does not hold; libFuzzer
// keeps the input that did it.
void require(bool holds, const char* what);

// Reads an input front to back. Each piece ends at the separator byte or at
// the end of the input.
class InputReader {
 public:
  InputReader(const std::uint8_t* data, std::size_t size)
      : rest_(reinterpret_cast<const char*>(data), size) {}

  bool empty() const { return rest_.empty(); }
  std::uint8_t byte() {
    if (rest_.empty()) return 0;
    const auto value = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return value;
  }
  std::string_view piece(char separator = '\0') {
    const std::size_t end = rest_.find(separator);
    const std::string_view piece = rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    return piece;
  }
  std::string_view rest() {
    const std::string_view all = rest_;
    rest_ = {};
    return all;
  }

 private:
  std::string_view rest_;
};

bool is_valid_utf8(std::string_view text);

}  // namespace pemtrix::fuzz
