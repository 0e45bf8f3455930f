#pragma once

namespace pemtrix {

// The host's run operation: builds everything this executable was built with
// and runs the application until its main window closes. Returns the
// process's exit status; start-up failures end the process themselves.
int run();

}  // namespace pemtrix
