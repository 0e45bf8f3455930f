/*
 * Runs the context factory on a POSIX thread with the requested stack size and joins that thread
 * before returning its outcome.
 */
#include "lib/context_thread.hpp"

#include <pthread.h>

#include <cstring>

namespace pemtrix {

namespace {

// The job lives in the caller's frame; the join below keeps it alive until the thread has written
// its outcome.
struct ThreadJob {
  const std::function<AppContext()>* create;
  ContextOutcome outcome;
};

void* run_job(void* argument) {
  auto* job = static_cast<ThreadJob*>(argument);
  // The naming call's result is ignored, so a failure only leaves the thread unnamed.
  pthread_setname_np(pthread_self(), kContextThreadName);
  job->outcome = create_context_outcome(*job->create);
  return nullptr;
}

std::string system_error(int code) { return std::strerror(code); }

}  // namespace

ContextOutcome create_context_on_thread(const std::function<AppContext()>& create,
                                        std::size_t stack_bytes) {
  const std::string failure = "unable to create thread with 8MiB stack: ";
  pthread_attr_t attributes;
  if (int code = pthread_attr_init(&attributes); code != 0) {
    throw ThreadStartError(failure + system_error(code));
  }
  ThreadJob job{&create, {}};
  pthread_t thread{};
  int code = pthread_attr_setstacksize(&attributes, stack_bytes);
  // pthread_create is attempted only if the stack size was accepted, so code holds the first
  // failure.
  if (code == 0) code = pthread_create(&thread, &attributes, run_job, &job);
  // The attributes are destroyed on both paths; a thread already created is not affected by this.
  pthread_attr_destroy(&attributes);
  if (code != 0) throw ThreadStartError(failure + system_error(code));

  pthread_join(thread, nullptr);
  // The outcome is moved out only after the join, once the thread can no longer write to it.
  return std::move(job.outcome);
}

}  // namespace pemtrix
