#pragma once

// The start-up sequence behind the run operation, with its two steps that
// touch the outside world passed in, so a test can make either one fail.

#include <functional>
#include <memory>

#include "core/app_context.hpp"
#include "platform/platform.hpp"

namespace pemtrix {

struct StartupSteps {
  // Runs on the context-creation thread; throws when the context cannot be made.
  std::function<AppContext()> create_context;
  // Runs on the main thread; throws platform::BuildError.
  std::function<std::unique_ptr<platform::Application>(const AppContext&)> build_application;
};

// Creates the context on its own thread, builds the application, runs the
// event loop, opens the windows and serves the asset set and the command
// channel. Ends the process: status 0 when the last window closes, 101 with a
// message on standard error when start-up fails.
[[noreturn]] void run_startup(const StartupSteps& steps);

}  // namespace pemtrix
