/*
 * Reports the build-time setting; any nonzero macro value means sandboxed.
 */
#include "platform/gtk/web_process_sandbox.hpp"

namespace pemtrix::platform::gtk {

bool web_process_sandbox() { return PEMTRIX_WEB_PROCESS_SANDBOX != 0; }

}  // namespace pemtrix::platform::gtk
