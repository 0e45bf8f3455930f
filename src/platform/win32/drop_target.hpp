#pragma once

// Native file-drop handling on Windows: the host's own OLE drop target on the
// window and the web view's child windows, in place of the engine's, so a
// drag from another program reaches the host and the page sees none of it.

#include <windows.h>

#include <string>

namespace pemtrix::platform::win32 {

// Registers the host's target on window and every child window it has now.
// Call once the web view's windows exist; undone when the windows go.
void take_over_file_drops(HWND window, const std::string& label);

}  // namespace pemtrix::platform::win32
