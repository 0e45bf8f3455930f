/*
 * Pulls the command key out of a command-channel address: encoded_command_key cuts the path after
 * the origin and drops any query or fragment, and command_key_from_address percent-decodes that
 * slice.
 */
#include "core/command_address.hpp"

#include "core/request_resolution.hpp"
#include "core/text_affix.hpp"

namespace pemtrix {

std::optional<std::string_view> encoded_command_key(std::string_view address,
                                                    std::string_view channel_origin) {
  if (!has_prefix(address, channel_origin)) return std::nullopt;
  std::string_view path = address.substr(channel_origin.size());
  path = path.substr(0, path.find_first_of("?#"));
  if (!has_prefix(path, "/") || path.size() == 1) return std::nullopt;
  return path.substr(1);
}

std::optional<std::string> command_key_from_address(std::string_view address,
                                                    std::string_view channel_origin) {
  const std::optional<std::string_view> encoded = encoded_command_key(address, channel_origin);
  if (!encoded) return std::nullopt;
  return percent_decode(*encoded);
}

}  // namespace pemtrix
