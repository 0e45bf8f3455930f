#pragma once

// Whether the engine runs its web processes in bubblewrap's sandbox. Fixed
// when an executable is linked, not read at run time: every host has it on;
// only the benchmark's variant, built to measure what the sandbox costs at
// start-up, links the definition that turns it off.

namespace pemtrix::platform::gtk {

bool web_process_sandbox();

}  // namespace pemtrix::platform::gtk
