#include "core/brotli_codec.hpp"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace pemtrix {

namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
struct EncoderDeleter {
  void operator()(BrotliEncoderState* state) const { BrotliEncoderDestroyInstance(state); }
};

// The decoder's ring buffer is about the size of the asset (512 KiB for the
// icon library). Freed to malloc after every expansion, it lands at the top
// of the heap and glibc trims it, so the next expansion faults every page in
// again: that tripled the time of the largest asset. Each thread keeps its
// largest block for the next decoder instead.
class ScratchBlock {
 public:
  static constexpr std::size_t kMinimumSize = 64 * 1024;

  ~ScratchBlock() { std::free(block_); }

  void* allocate(std::size_t size) {
    if (size >= kMinimumSize && block_ != nullptr && !in_use_ && size <= capacity_) {
      in_use_ = true;
      return block_;
    }
    void* memory = std::malloc(size);
    if (memory != nullptr && size >= kMinimumSize && !in_use_ && size > capacity_) {
      std::free(block_);  // a larger block replaces the cached one
      block_ = memory;
      capacity_ = size;
      in_use_ = true;
    }
    return memory;
  }

  void release(void* memory) {
    if (memory == nullptr) return;
    if (memory == block_) {
      in_use_ = false;
    } else {
      std::free(memory);
    }
  }

 private:
  void* block_ = nullptr;
  std::size_t capacity_ = 0;
  bool in_use_ = false;
};

thread_local ScratchBlock scratch;

void* decoder_allocate(void*, std::size_t size) { return scratch.allocate(size); }
void decoder_free(void*, void* memory) { scratch.release(memory); }

BrotliEncoderMode encoder_mode(BrotliContent content) {
  switch (content) {
    case BrotliContent::Text: return BROTLI_MODE_TEXT;
    case BrotliContent::Font: return BROTLI_MODE_FONT;
    case BrotliContent::Generic: break;
  }
  return BROTLI_MODE_GENERIC;
}

}  // namespace

std::string brotli_expand(std::string_view stream, std::size_t expected_size, std::size_t max_size) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(decoder_allocate, decoder_free, nullptr));
  if (!decoder) throw BrotliError("cannot create a Brotli decoder (out of memory?)");

  std::string out;
  // One byte more than allowed, so a stream that goes past the limit shows it.
  const std::size_t ceiling = max_size == SIZE_MAX ? max_size : max_size + 1;
  out.resize(std::min(expected_size > 0 ? expected_size : stream.size() * 4 + 64, ceiling));
  std::size_t available_in = stream.size();
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(stream.data());
  std::size_t produced = 0;

  for (;;) {
    std::size_t available_out = out.size() - produced;
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data()) + produced;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    produced = out.size() - available_out;

    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0) {
          throw BrotliError("Brotli stream has " + std::to_string(available_in) +
                            " stray bytes after its end");
        }
        if (produced > max_size) {
          throw BrotliError("Brotli stream expands beyond " + std::to_string(max_size) + " bytes");
        }
        out.resize(produced);
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        if (out.size() >= ceiling) {
          throw BrotliError("Brotli stream expands beyond " + std::to_string(max_size) + " bytes");
        }
        out.resize(out.size() > ceiling / 2 ? ceiling : std::max<std::size_t>(out.size() * 2, 64));
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        throw BrotliError("Brotli stream is truncated (" + std::to_string(stream.size()) +
                          " bytes end mid-stream)");
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        throw BrotliError(std::string("Brotli stream is corrupt: ") +
                          BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
    }
  }
}

std::string brotli_compress(std::string_view data, BrotliContent content) {
  std::unique_ptr<BrotliEncoderState, EncoderDeleter> encoder(
      BrotliEncoderCreateInstance(nullptr, nullptr, nullptr));
  if (!encoder) throw BrotliError("cannot create a Brotli encoder (out of memory?)");

  // Large-window mode would beat a 24-bit window only on files over 16 MiB,
  // and its streams are not RFC 7932, so standard decoders would refuse them.
  BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_QUALITY, BROTLI_MAX_QUALITY);
  BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_LGWIN, BROTLI_MAX_WINDOW_BITS);
  BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_MODE, encoder_mode(content));
  BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_SIZE_HINT,
                            static_cast<std::uint32_t>(std::min<std::size_t>(data.size(), UINT32_MAX)));

  std::string out(BrotliEncoderMaxCompressedSize(data.size()), '\0');
  if (out.empty()) out.resize(data.size() + 1024);  // 0 means "too large to bound"
  std::size_t available_in = data.size();
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(data.data());
  std::size_t available_out = out.size();
  auto* next_out = reinterpret_cast<std::uint8_t*>(out.data());
  if (!BrotliEncoderCompressStream(encoder.get(), BROTLI_OPERATION_FINISH, &available_in, &next_in,
                                   &available_out, &next_out, nullptr) ||
      !BrotliEncoderIsFinished(encoder.get())) {
    throw BrotliError("Brotli compression of " + std::to_string(data.size()) + " bytes failed");
  }
  out.resize(out.size() - available_out);
  return out;
}

}  // namespace pemtrix
