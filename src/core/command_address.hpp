#pragma once

// Reading the command key out of an address on the host's command channel:
// "http://ipc.localhost/plugin%3Awindow%7Cinner_size?x" names the key
// "plugin:window|inner_size". Query and fragment play no part.

#include <optional>
#include <string>
#include <string_view>

namespace pemtrix {

// The key as it stands in the address, still percent-encoded; nothing when
// the address is not origin + "/" + something.
std::optional<std::string_view> encoded_command_key(std::string_view address,
                                                    std::string_view channel_origin);

// The same, percent-decoded as UTF-8 (invalid sequences become U+FFFD, and
// "%00" stays a NUL in the key rather than ending it).
std::optional<std::string> command_key_from_address(std::string_view address,
                                                    std::string_view channel_origin);

}  // namespace pemtrix
