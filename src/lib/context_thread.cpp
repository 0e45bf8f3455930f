/*
 * Runs the context factory and turns any exception it throws into a message, so nothing propagates
 * out of the thread body.
 */
#include "lib/context_thread.hpp"

#include <exception>

namespace pemtrix {

ContextOutcome create_context_outcome(const std::function<AppContext()>& create) {
  ContextOutcome outcome;
  try {
    outcome.context = create();
  } catch (const std::exception& error) {
    outcome.error = error.what();
  } catch (...) {
    // A non-standard exception carries no message, so a fixed text stands for it.
    outcome.error = "unknown error";
  }
  return outcome;
}

}  // namespace pemtrix
