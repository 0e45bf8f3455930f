/*
 * Runs the host's start-up in order: it makes the context on its own thread, builds the platform
 * application from it, then runs the event loop. Once the loop is ready, it opens the windows and
 * installs the asset and command handlers. Every failure on the way goes through fatal, so nothing
 * returns an error to the caller.
 */
#include "lib/startup.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "lib/command_channel.hpp"
#include "lib/context_thread.hpp"
#include "lib/fatal.hpp"

namespace pemtrix {

namespace {

AppContext make_context(const StartupSteps& steps) {
  ContextOutcome outcome;
  try {
    outcome = create_context_on_thread(steps.create_context);
  } catch (const ThreadStartError& error) {
    fatal(error.what());
  }
  // An empty outcome means creation threw on the other thread; its message travels back in
  // outcome.error.
  if (!outcome.context) {
    fatal("the generated application context failed during its creation: " + outcome.error);
  }
  return std::move(*outcome.context);
}

void open_windows(platform::Application& app, const AppContext& context) {
  for (const WindowRecord& record : context.config.app.windows) {
    // Records without create_at_start are skipped here.
    if (!record.create_at_start) continue;
    try {
      app.create_window(record);
    } catch (const std::exception& error) {
      fatal(std::string("Failed to setup app: ") + error.what());
    }
  }
  // Both handlers capture the context by reference; it lives in run_startup's frame until app->run
  // returns.
  app.serve_assets([&context](std::string_view address) {
    return respond_to_asset_request(*context.assets, context.config.security, address);
  });
  app.serve_commands([&context](const platform::CommandCall& call) {
    return answer_command(context, call);
  });
}

}  // namespace

int run_startup(const StartupSteps& steps) {
  const AppContext context = make_context(steps);

  std::unique_ptr<platform::Application> app;
  try {
    app = steps.build_application(context);
  } catch (const std::exception& error) {
    fatal(std::string("error while building the application: ") + error.what());
  }

  // Blocks for the loop's whole life; open_windows runs from inside it, once the loop is ready.
  app->run([&context](platform::Application& ready) { open_windows(ready, context); });
  return 0;  // the application goes first, then the context it was built from
}

}  // namespace pemtrix
