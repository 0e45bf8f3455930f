// pemtrix-workspace-server: serves the workspace page on 127.0.0.1 the way the
// desktop host serves its embedded copy, for working on the page in a browser.

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "core/config.hpp"
#include "core/embedded_assets.hpp"
#include "core/settings.hpp"
#include "server/server_options.hpp"
#include "server/workspace_server.hpp"

using namespace pemtrix;

namespace {

sigset_t stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

}  // namespace

int main(int argc, char** argv) {
  server::ServerOptions options;
  try {
    options = server::parse_server_options(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const server::OptionsError& error) {
    std::cerr << "pemtrix-workspace-server: " << error.what() << "\n\n" << server::usage_text();
    return 2;
  }
  if (options.show_help) {
    std::cout << server::usage_text();
    return 0;
  }
  if (options.dev_folder && !std::filesystem::is_directory(*options.dev_folder)) {
    std::cerr << "pemtrix-workspace-server: --dev " << options.dev_folder->string()
              << " is not a folder\n";
    return 2;
  }

  // Block the stop signals before any thread exists, so every server thread
  // inherits the mask and only sigwait below ever sees them.
  const sigset_t signals = stop_signals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  server::WorkspaceServer workspace(embedded_asset_set(), host_config().security,
                                    options.dev_folder);
  std::uint16_t port = 0;
  try {
    port = workspace.bind(std::string(settings::kLocalDevServerHost), options.port);
  } catch (const server::ServerError& error) {
    std::cerr << "pemtrix-workspace-server: " << error.what() << "\n";
    return 1;
  }
  std::cout << "pemtrix workspace server: http://" << settings::kLocalDevServerHost << ":" << port
            << "/" << std::endl;

  std::atomic<bool> loop_failed{false};
  const pthread_t main_thread = pthread_self();
  std::thread loop([&] {
    if (!workspace.run()) {
      loop_failed = true;
      pthread_kill(main_thread, SIGTERM);  // wake sigwait
    }
  });

  int received = 0;
  sigwait(&signals, &received);
  workspace.stop();
  loop.join();
  if (loop_failed) {
    std::cerr << "pemtrix-workspace-server: the accept loop stopped unexpectedly\n";
    return 1;
  }
  return 0;
}
