// Prints what a person sees in a top-level window of another program: its
// caption, then each control's class, text and place on the screen, one per
// line, as JSON, for the wine tests to compare and click.
//   pemtrix-dialog-probe.exe CAPTION
// Exits 1 when no window has that caption.

#include <windows.h>

#include <cstdio>
#include <string>

#include "windows/utf16_text.hpp"

using pemtrix::windows::narrow;

namespace {

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

// WM_GETTEXT crosses processes (the system copies the text back), where
// GetWindowText would not ask the other program's control.
std::wstring text_of(HWND window) {
  const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const auto copied = SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(copied));
  return text;
}

std::wstring class_of(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

BOOL CALLBACK print_control(HWND control, LPARAM) {
  RECT box{};
  GetWindowRect(control, &box);  // screen coordinates, as X sees them
  const std::wstring name = class_of(control);
  std::printf("{\"class\":%s,\"text\":%s,\"visible\":%s,"
              "\"rect\":{\"left\":%ld,\"top\":%ld,\"right\":%ld,\"bottom\":%ld}}\n",
              json_string(narrow(name)).c_str(), json_string(narrow(text_of(control))).c_str(),
              IsWindowVisible(control) ? "true" : "false", box.left, box.top, box.right, box.bottom);
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: pemtrix-dialog-probe.exe CAPTION\n", stderr);
    return 2;
  }
  HWND window = FindWindowW(nullptr, argv[1]);
  if (!window) return 1;
  std::printf("{\"caption\":%s}\n", json_string(narrow(text_of(window))).c_str());
  EnumChildWindows(window, print_control, 0);
  return 0;
}
