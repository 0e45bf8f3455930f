#pragma once

// An HRESULT as a person can look it up: "0x80070005 (Access is denied)".
// COM and WebView2 failures are HRESULTs, which read as nothing in decimal.

#include <windows.h>

#include <string>

namespace pemtrix::platform::win32 {

std::string hresult_text(HRESULT result);

}  // namespace pemtrix::platform::win32
