#pragma once

namespace pemtrix::platform::gtk {

// Shows the missing-engine dialog and returns when the user has closed it
// (OK, Escape or the window's close button). Activating its link opens the
// download page with the desktop's default handler; the dialog stays open.
void show_missing_engine_dialog();

}  // namespace pemtrix::platform::gtk
