/*
 * Parses the workspace server's command-line arguments into ServerOptions and builds its usage
 * text. parse_server_options walks the list once, starting from the local dev server port. Each
 * flag takes its value from the next argument through a lambda that advances the shared index.
 * parse_port accepts only plain decimal digits. Any bad, missing or unknown argument throws
 * OptionsError quoting it, while help only sets a flag for the caller to act on.
 */
#include "server/server_options.hpp"

#include <limits>

#include "core/settings.hpp"

namespace pemtrix::server {

namespace {

std::uint16_t parse_port(const std::string& text) {
  unsigned long value = 0;
  // At most five digits keeps value at or below 99999, so it cannot overflow before the range
  // check; empty text is rejected here too.
  if (text.empty() || text.size() > 5) {
    throw OptionsError("--port needs a number from 0 to 65535, got \"" + text + "\"");
  }
  for (const char c : text) {
    // Signs and spaces are refused, so "+80" or " 80" throw, while leading zeros pass: "00080"
    // gives 80.
    if (c < '0' || c > '9') {
      throw OptionsError("--port needs a number from 0 to 65535, got \"" + text + "\"");
    }
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  // "70000" passes the length and digit checks but exceeds 65535, so it is caught here.
  if (value > std::numeric_limits<std::uint16_t>::max()) {
    throw OptionsError("--port needs a number from 0 to 65535, got \"" + text + "\"");
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

ServerOptions parse_server_options(const std::vector<std::string>& args) {
  ServerOptions options;
  options.port = settings::kLocalDevServerPort;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // value() increments the loop's own i, so the loop's ++i then steps past the consumed value; a
    // flag given last throws instead.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw OptionsError(arg + " needs a value");
      return args[++i];
    };
    // Repeated flags are accepted and the last wins: "--port 1 --port 2" gives 2.
    if (arg == "--port") {
      options.port = parse_port(value());
    } else if (arg == "--dev") {
      const std::string& folder = value();
      if (folder.empty()) throw OptionsError("--dev needs a folder");
      options.dev_folder = folder;
    } else if (arg == "--help" || arg == "-h") {
      // Help does not stop parsing, so a later unknown argument still throws.
      options.show_help = true;
    } else {
      throw OptionsError("unknown argument \"" + arg + "\"");
    }
  }
  return options;
}

std::string usage_text() {
  return "usage: pemtrix-workspace-server [--port N] [--dev DIR]\n"
         "\n"
         "Serves the workspace page on http://127.0.0.1:PORT/ exactly as the desktop host\n"
         "serves it: same lookup, same Content-Type and Content-Security-Policy.\n"
         "\n"
         "  --port N   port on 127.0.0.1 (default " +
         std::to_string(settings::kLocalDevServerPort) +
         "; 0 picks a free port)\n"
         "  --dev DIR  serve the page folder DIR as it is now, read again on every\n"
         "             request, instead of the copy built into this program\n";
}

}  // namespace pemtrix::server
