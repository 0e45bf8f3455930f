#pragma once

// Builds the application context on a thread of its own with an 8 MiB stack.
// std::thread cannot choose its stack size, so this is a plain pthread on
// Linux and a Win32 thread on Windows (context_thread_pthread.cpp,
// context_thread_win32.cpp).

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/app_context.hpp"

namespace pemtrix {

inline constexpr std::size_t kContextThreadStackBytes = std::size_t{8} << 20;

// Named after its job; Linux keeps at most 15 characters of a thread name.
inline constexpr const char* kContextThreadName = "gen-app-context";

// The thread could not be started; what() carries the system's reason.
class ThreadStartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Either the context or, when creating it threw, the error's message.
struct ContextOutcome {
  std::optional<AppContext> context;
  std::string error;
};

// Runs create where it is called and catches what it throws; the body of the
// context thread on every platform.
ContextOutcome create_context_outcome(const std::function<AppContext()>& create);

// Runs create on the context thread, waits for it and hands back the result.
// Throws ThreadStartError when the thread cannot be made.
ContextOutcome create_context_on_thread(const std::function<AppContext()>& create,
                                        std::size_t stack_bytes = kContextThreadStackBytes);

}  // namespace pemtrix
