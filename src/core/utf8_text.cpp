#include "core/utf8_text.hpp"

#include <cstddef>

namespace pemtrix {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at bytes[i], or how many bytes
// form the longest valid prefix of a broken one, negated (at least one byte).
long sequence_length(std::string_view bytes, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;

  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;        // no overlong forms
    if (lead == 0xED) high = 0x9F;       // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;        // no overlong forms
    if (lead == 0xF4) high = 0x8F;       // nothing above U+10FFFF
  } else {
    return -1;
  }

  for (std::size_t k = 1; k < length; ++k) {
    if (i + k >= bytes.size()) return -static_cast<long>(k);
    const unsigned char next = byte(i + k);
    const unsigned char lo = k == 1 ? low : 0x80;
    const unsigned char hi = k == 1 ? high : 0xBF;
    if (next < lo || next > hi) return -static_cast<long>(k);
  }
  return static_cast<long>(length);
}

}  // namespace

std::string to_valid_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Pages are mostly ASCII: copy each ASCII run in one go.
    std::size_t run = i;
    while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
    if (run > i) {
      text.append(bytes.substr(i, run - i));
      i = run;
      continue;
    }
    const long length = sequence_length(bytes, i);
    if (length > 0) {
      text.append(bytes.substr(i, static_cast<std::size_t>(length)));
      i += static_cast<std::size_t>(length);
    } else {
      text += kReplacement;
      i += static_cast<std::size_t>(-length);
    }
  }
  return text;
}

}  // namespace pemtrix
