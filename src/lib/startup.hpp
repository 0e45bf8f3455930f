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
// channel. When the loop ends, the application is closed and destroyed and the
// process's exit status (0) is returned. A failed start-up ends the process
// at once with status 101 and a message on standard error.
int run_startup(const StartupSteps& steps);

}  // namespace pemtrix
