// Expanding a stored asset never does more than give its bytes or fail with
// BrotliError: not for any stream, not for a real one damaged, and never past
// the size the set records (a few bytes of Brotli can ask for gigabytes).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/asset_response.hpp"
#include "core/brotli_codec.hpp"
#include "fuzz_support.hpp"

using namespace pemtrix;

namespace {

struct RealStream {
  std::string bytes;
  std::string stored;
};

const std::vector<RealStream>& real_streams() {
  static const std::vector<RealStream> streams = [] {
    std::vector<RealStream> made;
    for (const char* key : {"/favicon.svg", "/app.css", "/index.html"}) {
      const AssetEntry* entry = fuzz::page_set().find(key);
      fuzz::require(entry != nullptr, "the page folder has its files");
      // A piece is enough, and keeps each run fast.
      const std::string bytes(entry->stored.substr(0, 4096));
      made.push_back({bytes, brotli_compress(bytes, BrotliContent::Text)});
    }
    return made;
  }();
  return streams;
}

void expand(std::string_view stored, std::size_t recorded_size) {
  const AssetEntry entry{"/fuzzed", stored, true, recorded_size};
  try {
    const std::string bytes = expand_asset(entry);
    fuzz::require(bytes.size() == recorded_size, "an expanded asset has its recorded size");
  } catch (const BrotliError&) {
    // A damaged stream fails with a message; that is all it may do.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader input(data, size);
  const std::uint8_t form = input.byte();
  const std::uint8_t high = input.byte();
  const std::uint8_t low = input.byte();
  // Up to 1 MiB recorded: a bomb meets the limit, not the fuzzer's memory,
  // and the buffer the size asks for stays cheap to make.
  const std::size_t recorded = ((static_cast<std::size_t>(high) << 8) | low) * 16;

  if ((form & 1) == 0) {  // the rest is the stream itself
    expand(input.rest(), recorded);
    return 0;
  }
  // The rest damages a real stream: pairs of (position, new byte), and a cut.
  const RealStream& real = real_streams()[form % real_streams().size()];
  std::string damaged = real.stored;
  while (!input.empty()) {
    const std::size_t at = (static_cast<std::size_t>(input.byte()) << 8 | input.byte()) % damaged.size();
    damaged[at] = static_cast<char>(input.byte());
  }
  if ((form & 2) != 0) damaged.resize(damaged.size() * high / 256);
  expand(damaged, real.bytes.size());
  return 0;
}
