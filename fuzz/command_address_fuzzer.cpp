// Any address on the command channel: the key read from it is UTF-8, and the
// channel's answer to it is JSON whose strings read back as written.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/app_context.hpp"
#include "core/command_address.hpp"
#include "core/json_text.hpp"
#include "core/settings.hpp"
#include "core/utf8_text.hpp"
#include "fuzz_support.hpp"
#include "lib/command_channel.hpp"

using namespace pemtrix;

namespace {

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads back one string literal as json_string writes it (escapes for the
// quote, backslash, \n \r \t and \u00XX); nothing if it is not one.
std::optional<std::string> read_json_string(std::string_view literal) {
  if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"') return std::nullopt;
  std::string text;
  for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
    const char c = literal[i];
    // A raw control byte or a bare quote inside the literal means json_string left it unescaped,
    // so the literal is rejected.
    if (static_cast<unsigned char>(c) < 0x20 || c == '"') return std::nullopt;  // must be escaped
    if (c != '\\') {
      text += c;
      continue;
    }
    // Moves i onto the escape letter; a backslash just before the closing quote has nothing to
    // escape and is rejected.
    if (++i + 1 >= literal.size()) return std::nullopt;
    switch (literal[i]) {
      case '"': text += '"'; break;
      case '\\': text += '\\'; break;
      case 'n': text += '\n'; break;
      case 'r': text += '\r'; break;
      case 't': text += '\t'; break;
      case 'u': {
        // Needs "00" and two hex digits, all before the closing quote; i += 4 then leaves i on the
        // last digit and the loop's ++i steps past it.
        if (i + 5 >= literal.size() || literal.substr(i + 1, 2) != "00") return std::nullopt;
        const int high = hex(literal[i + 3]);
        const int low = hex(literal[i + 4]);
        if (high < 0 || low < 0) return std::nullopt;
        text += static_cast<char>(high * 16 + low);
        i += 4;
        break;
      }
      default: return std::nullopt;
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built once from the page folder and shared by every input of the run.
  static const AppContext context = create_app_context(fuzz::page_set());
  fuzz::InputReader input(data, size);
  const std::uint8_t form = input.byte();
  const std::string label(input.piece());
  // Bit 3 of the form byte picks the host asset origin; otherwise the next piece of the input is
  // taken as the origin.
  const std::string origin = (form & 8) != 0 ? std::string(settings::kHostAssetOrigin) : std::string(input.piece());
  const std::string_view tail = input.rest();

  // Round trip: the tail written by json_string and read back must equal the tail after
  // to_valid_utf8 repair.
  const std::optional<std::string> written = read_json_string(json_string(tail));
  fuzz::require(written && *written == to_valid_utf8(tail), "a JSON string reads back as its UTF-8 text");

  // When any of the low three bits is set, the tail goes under the IPC origin after "/"; otherwise
  // the raw tail is tried as the whole address.
  const std::string address = (form & 7) != 0 ? std::string(settings::kHostIpcOrigin) + "/" + std::string(tail)
                                              : std::string(tail);
  const std::optional<std::string> key = command_key_from_address(address, settings::kHostIpcOrigin);
  // An address that yields no key is refused there and ends this run.
  if (!key) return 0;
  fuzz::require(!key->empty() && fuzz::is_valid_utf8(*key), "a command key is UTF-8 text");

  // The command carries the key, label and origin read above, plus the fixed numbers 1200 and 800.
  const platform::CommandReply reply = answer_command(context, {*key, label, origin, 1200, 800});
  fuzz::require(reply.status == 200 || reply.status == 403 || reply.status == 404, "a known status");
  if (reply.status != 200) {
    constexpr std::string_view kOpen = "{\"error\":";
    fuzz::require(reply.body.substr(0, kOpen.size()) == kOpen && reply.body.back() == '}', "an error object");
    // The message is the text between {"error": and the closing brace; for {"error":"x"} it is "x"
    // with its quotes.
    const std::string_view message(reply.body.data() + kOpen.size(), reply.body.size() - kOpen.size() - 1);
    fuzz::require(read_json_string(message).has_value(), "the error message is one JSON string");
  }
  return 0;
}
