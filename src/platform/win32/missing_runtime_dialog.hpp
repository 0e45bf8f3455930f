#pragma once

#include <string>

namespace pemtrix::platform::win32 {

// The task dialog's text: three paragraphs, the second ending in a link
// whose target and text are both the download address, and a final line
// break.
std::wstring missing_runtime_dialog_text();

// Shows the missing-runtime task dialog and returns when the user closes it
// (OK, Enter, Escape or the close button). The link opens in the system's
// default handler and leaves the dialog open.
void show_missing_runtime_dialog();

}  // namespace pemtrix::platform::win32
