#pragma once

// The dialog shown when the web engine is not installed: window title "Error",
// an error icon, one OK button and three paragraphs, the second ending in a
// link to the engine's download page. Every platform shows these words.

#include <string>
#include <string_view>

#include "core/settings.hpp"

namespace pemtrix::platform {

inline constexpr std::string_view kMissingEngineTitle = "Error";
inline constexpr std::string_view kMissingEngineFirst = "Could not find the WebView2 Runtime.";
inline constexpr std::string_view kMissingEngineLinkLead =
    "Make sure it is installed or download it from ";
inline constexpr std::string_view kMissingEngineLast =
    "You may have it installed on another user account, but it is not available for this one.";

// The message as plain text, the link written as its address.
inline std::string missing_engine_text() {
  const std::string link(settings::kWebView2DownloadAddress);
  return std::string(kMissingEngineFirst) + "\n\n" + std::string(kMissingEngineLinkLead) + link +
         "\n\n" + std::string(kMissingEngineLast) + "\n";
}

}  // namespace pemtrix::platform
