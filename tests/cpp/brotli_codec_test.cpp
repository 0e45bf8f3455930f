#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/asset_response.hpp"
#include "core/brotli_codec.hpp"

namespace pemtrix {
namespace {

std::string sample_text() {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i % 37) + " of the page\r\n";
  return text;
}

TEST(Brotli, RoundTripsTextAndIncompressibleBytes) {
  std::mt19937 random(7);
  std::string noise(20000, '\0');
  for (char& c : noise) c = static_cast<char>(random() & 0xFF);

  for (const std::string& data : {std::string(), sample_text(), noise}) {
    const std::string stored = brotli_compress(data, BrotliContent::Text);
    EXPECT_EQ(brotli_expand(stored), data);
    EXPECT_EQ(brotli_expand(stored, data.size()), data);  // exact size hint
    EXPECT_EQ(brotli_expand(stored, 1), data);            // hint too small
  }
  EXPECT_LT(brotli_compress(sample_text()).size(), sample_text().size() / 10);
  // Incompressible data is stored nearly as it is.
  EXPECT_LT(brotli_compress(noise).size(), noise.size() + 32);
}

TEST(Brotli, DamagedStreamsFailWithAMessage) {
  const std::string stored = brotli_compress(sample_text());
  std::string flipped = stored;
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x5A);

  const std::string damaged[] = {
      stored.substr(0, stored.size() / 2),  // truncated
      stored + "extra",                     // bytes after the end
      std::string("\xFF\xFF\xFF\xFF", 4),   // not a stream
      flipped,
  };
  for (const std::string& stream : damaged) {
    try {
      const std::string out = brotli_expand(stream);
      // A flipped bit may still decode; it must not decode to the original.
      EXPECT_NE(out, sample_text());
    } catch (const BrotliError& error) {
      EXPECT_NE(std::string(error.what()).find("Brotli"), std::string::npos);
    }
  }
  EXPECT_THROW(brotli_expand(stored.substr(0, stored.size() / 2)), BrotliError);
  EXPECT_THROW(brotli_expand(stored + "extra"), BrotliError);
  EXPECT_THROW(brotli_expand(""), BrotliError);
}

// A few bytes of Brotli can ask for gigabytes: expansion stops at the limit,
// and a stored asset expands to exactly the size the set records.
TEST(Brotli, ExpansionStopsAtItsLimit) {
  const std::string zeros(1 << 20, '\0');
  const std::string stored = brotli_compress(zeros);
  ASSERT_LT(stored.size(), 100u);

  EXPECT_EQ(brotli_expand(stored, 0, zeros.size()), zeros);
  for (const std::size_t limit : {std::size_t{0}, std::size_t{1000}, zeros.size() - 1}) {
    try {
      brotli_expand(stored, 16, limit);
      FAIL() << "limit " << limit;
    } catch (const BrotliError& error) {
      EXPECT_NE(std::string(error.what()).find("beyond " + std::to_string(limit)), std::string::npos);
    }
  }

  const AssetEntry right{"/zeros", stored, true, zeros.size()};
  EXPECT_EQ(expand_asset(right), zeros);
  for (const std::size_t recorded : {zeros.size() - 1, zeros.size() + 1}) {
    const AssetEntry wrong{"/zeros", stored, true, recorded};
    EXPECT_THROW(expand_asset(wrong), BrotliError) << recorded;
  }
}

}  // namespace
}  // namespace pemtrix
