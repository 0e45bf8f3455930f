#include <windows.h>

#include <string>

#include "lib/context_thread.hpp"
#include "windows/system_error_text.hpp"
#include "windows/utf16_text.hpp"

namespace pemtrix {

namespace {

struct ThreadJob {
  const std::function<AppContext()>* create;
  ContextOutcome outcome;
};

// SetThreadDescription exists from Windows 10 1607 on; looked up so that an
// older system still runs, only without the name.
void name_current_thread() {
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (!kernel) return;
  const auto set = reinterpret_cast<SetDescription>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
  if (!set) return;
  set(GetCurrentThread(), windows::widen(kContextThreadName).c_str());
}

DWORD WINAPI run_job(LPVOID argument) {
  auto* job = static_cast<ThreadJob*>(argument);
  name_current_thread();
  job->outcome = create_context_outcome(*job->create);
  return 0;
}

}  // namespace

ContextOutcome create_context_on_thread(const std::function<AppContext()>& create,
                                        std::size_t stack_bytes) {
  ThreadJob job{&create, {}};
  // The size is the stack's reservation, not its first commit, which is how
  // the 8 MiB is meant: address space kept free for the thread to grow into.
  HANDLE thread = CreateThread(nullptr, stack_bytes, run_job, &job,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!thread) {
    throw ThreadStartError("unable to create thread with 8MiB stack: " +
                           windows::system_error_text(GetLastError()));
  }
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return std::move(job.outcome);
}

}  // namespace pemtrix
