/*
 * Turns a size in logical pixels into the outer window size at a given DPI, and resizes an
 * existing window to it using that window's current styles and DPI.
 */
#include "platform/win32/window_geometry.hpp"

#include <cmath>

namespace pemtrix::platform::win32 {

SIZE outer_size(double width, double height, UINT dpi, DWORD style, DWORD extended_style) {
  // Scales by dpi/96 and rounds, so 800 logical pixels at 144 DPI become 1200; the frame and
  // caption are then added around that client box.
  RECT box{0, 0, static_cast<LONG>(std::lround(width * dpi / 96.0)),
           static_cast<LONG>(std::lround(height * dpi / 96.0))};
  AdjustWindowRectExForDpi(&box, style, FALSE, extended_style, dpi);
  return {box.right - box.left, box.bottom - box.top};
}

void fit_client_area(HWND window, double width, double height) {
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  const auto extended_style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  const SIZE size = outer_size(width, height, GetDpiForWindow(window), style, extended_style);
  SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace pemtrix::platform::win32
