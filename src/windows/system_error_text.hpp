/*
 * Turns a Windows error code into the system's one-line message in UTF-8 with "(error N)"
 * appended, or just "error N" when the system has no text.
 */
#pragma once

// Windows' own words for an error code, as UTF-8 on one line.

#include <windows.h>

#include <string>

#include "windows/utf16_text.hpp"

namespace pemtrix::windows {

inline std::string system_error_text(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length > 0 ? narrow(std::wstring_view(text, length)) : std::string();
  LocalFree(text);
  // Trailing line breaks, spaces and periods go, so text ending in ".\r\n" comes out as "text
  // (error N)".
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                              message.back() == '.')) {
    message.pop_back();
  }
  const std::string number = "error " + std::to_string(code);
  return message.empty() ? number : message + " (" + number + ")";
}

}  // namespace pemtrix::windows
