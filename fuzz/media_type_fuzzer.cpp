// The media type of any path and content: never empty, and the one the
// content's signature or the path's extension gives.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/media_type.hpp"
#include "fuzz_support.hpp"

using namespace pemtrix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader input(data, size);
  const std::string_view path = input.piece();
  const std::string_view content = input.rest();

  const std::string_view type = media_type_for(path, content);
  const std::string_view sniffed = sniff_media_type(content);
  const std::string_view by_extension = media_type_from_extension(path);
  fuzz::require(!type.empty(), "a media type is never empty");
  fuzz::require(!by_extension.empty(), "the extension table always answers");
  fuzz::require(type == sniffed || type == by_extension, "the type comes from content or extension");
  return 0;
}
