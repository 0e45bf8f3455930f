#pragma once

// Window sizes in logical pixels, turned into the outer sizes Windows wants
// at a given DPI. A window is sized at the DPI of the monitor it opened on,
// which is known only once it exists.

#include <windows.h>

namespace pemtrix::platform::win32 {

// The outer size whose client area is width x height logical pixels at dpi,
// for a window of this style.
SIZE outer_size(double width, double height, UINT dpi, DWORD style, DWORD extended_style = 0);

// Resizes the window, keeping its place, so its client area is width x
// height logical pixels at the DPI of the monitor it is on now.
void fit_client_area(HWND window, double width, double height);

}  // namespace pemtrix::platform::win32
