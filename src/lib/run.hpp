#pragma once

namespace pemtrix {

// The host's run operation: builds everything this executable was built with
// and runs the application. Never returns; the event loop ends the process.
[[noreturn]] void run();

}  // namespace pemtrix
