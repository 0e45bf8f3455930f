#pragma once

// Content-security-policy digest sources for inline or external scripts.

#include <string>
#include <string_view>

namespace pemtrix {

// CRLF pairs and lone CRs become LF, as browsers normalise script text
// before they hash it for a policy check.
std::string normalise_line_ends(std::string_view text);

// "'sha256-<standard Base64 with padding>'" over the normalised text: 53 chars.
std::string script_digest_source(std::string_view script_text);

}  // namespace pemtrix
