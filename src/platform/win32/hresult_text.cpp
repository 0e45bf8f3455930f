/*
 * Formats an HRESULT as eight uppercase hex digits and appends the system's message for it in
 * parentheses. Trailing line breaks, spaces and full stops are trimmed from that message, and only
 * the number is returned when no message is found.
 */
#include "platform/win32/hresult_text.hpp"

#include <cstdio>

#include "windows/utf16_text.hpp"

namespace pemtrix::platform::win32 {

std::string hresult_text(HRESULT result) {
  char number[16];
  // Going through ULONG keeps a failure code from printing sign-extended, so E_ACCESSDENIED reads
  // 0x80070005.
  std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(static_cast<ULONG>(result)));
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length > 0 ? windows::narrow(std::wstring_view(text, length)) : std::string();
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                              message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? std::string(number) : std::string(number) + " (" + message + ")";
}

}  // namespace pemtrix::platform::win32
