// The crypto primitives against published answers, so each platform's
// library (OpenSSL, Windows' CNG and crypt32) is held to the same bytes.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "core/crypto_primitives.hpp"

namespace pemtrix {
namespace {

// Lower-case hex, high nibble first: byte 0xe3 gives "e3", so a 32-byte digest gives 64
// characters.
std::string hex(const Sha256Digest& digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : digest) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

// Covers empty input, a short message, a multi-block one, a million bytes, and a NUL and 0xff pair
// that a C-string path would cut short or mishandle.
TEST(CryptoPrimitives, Sha256MatchesTheStandardsTestVectors) {
  struct Case {
    std::string data;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {std::string("\0\xff", 2), "06eb7d6a69ee19e5fbdf749018d3d2abfa04bcbd1365db312eb86dc7169389b8"},
  };
  // Failures print the input's size rather than its data, since one row is a million bytes.
  for (const Case& c : cases) EXPECT_EQ(hex(sha256_digest(c.data)), c.digest) << c.data.size();
}

// Inputs of one to six bytes cover every padding case: one or two leftover bytes give "==" or "=",
// none gives no padding.
TEST(CryptoPrimitives, Base64IsStandardPaddedAndOnOneLine) {
  struct Case {
    std::string data;
    const char* text;
  };
  const Case cases[] = {
      {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},
      {"foo", "Zm9v"},    {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff\xbf", "+/+/"},  // the two characters beyond A-Z, a-z, 0-9
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base64_encode(reinterpret_cast<const unsigned char*>(c.data.data()), c.data.size()), c.text);
  }
  const std::string long_text(300, 'x');  // well past a MIME line of 76
  const std::string encoded =
      base64_encode(reinterpret_cast<const unsigned char*>(long_text.data()), long_text.size());
  // 300 bytes are 100 groups of three, so 400 characters with no padding, and no CR or LF means no
  // line wrapping.
  EXPECT_EQ(encoded.size(), 400u);
  EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
}

TEST(CryptoPrimitives, RandomBytesDifferBetweenCalls) {
  std::array<unsigned char, 32> first{};
  std::array<unsigned char, 32> second{};
  fill_random_bytes(first.data(), first.size());
  fill_random_bytes(second.data(), second.size());
  // For a working generator, two 32-byte draws matching, or one coming back all zero, is
  // practically impossible, so either points to a fill that did nothing.
  EXPECT_NE(first, second);
  EXPECT_NE(first, (std::array<unsigned char, 32>{}));
}

}  // namespace
}  // namespace pemtrix
