#pragma once

#include <string_view>

namespace pemtrix {

// The media type for a served asset: from the content when its leading bytes
// carry a known signature (not consulted for ".svg", whose XML prologue would
// otherwise hide it), else from the path's extension; unknown counts as HTML.
std::string_view media_type_for(std::string_view path, std::string_view content);

// Only the signature table; empty when nothing matches.
std::string_view sniff_media_type(std::string_view content);

// Only the extension table; "text/html" for an unknown or missing extension.
std::string_view media_type_from_extension(std::string_view path);

}  // namespace pemtrix
