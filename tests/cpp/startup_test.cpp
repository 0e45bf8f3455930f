// The start-up sequence against a stand-in platform: what each failure does to
// the process, the order of window creation and serving, and the context
// thread's stack and name.

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/embedded_assets.hpp"
#include "lib/context_thread.hpp"
#include "lib/startup.hpp"

namespace pemtrix {
namespace {

using platform::Application;

// Writes what the sequence asked of it to stderr, where a death test can see
// it, and runs the loop by returning at once (as if the last window closed).
class ScriptedApplication final : public Application {
 public:
  // create_window throws only for the window whose label equals failing_label.
  explicit ScriptedApplication(std::string failing_label = {})
      : failing_label_(std::move(failing_label)) {}
  // Prints on destruction, so the ordering test can see that the application is torn down before
  // run_startup returns.
  ~ScriptedApplication() override { std::fputs("application destroyed;", stderr); }

  void run(const std::function<void(Application&)>& on_ready) override {
    std::fputs("run;", stderr);
    // on_ready runs synchronously, so everything the start-up sequence asks for appears between
    // "run;" and "loop ended;" in stderr.
    on_ready(*this);
    std::fputs("loop ended;", stderr);
  }
  void create_window(const WindowRecord& record) override {
    // The WindowError thrown here is what the "Failed to setup app" death test expects run_startup
    // to turn into exit code 101.
    if (record.label == failing_label_) throw platform::WindowError("no web view for " + record.label);
    std::fprintf(stderr, "window %s;", record.label.c_str());
  }
  void serve_assets(platform::AssetHandler handler) override {
    // Asks the handler once for the root page and reports only its content type and whether a
    // policy came back.
    const AssetResponse page = handler("http://pemtrix.localhost/");
    std::fprintf(stderr, "assets %s %s;", page.content_type.c_str(),
                 page.content_security_policy ? "with policy" : "without policy");
  }
  void serve_commands(platform::CommandHandler handler) override {
    // Sends one version command on behalf of the main window and prints the reply body; the
    // ordering test expects the quoted version string.
    const auto reply = handler({"plugin:app|version", "main", "http://pemtrix.localhost", 0, 0});
    std::fprintf(stderr, "commands %s;", reply.body.c_str());
  }

 private:
  std::string failing_label_;
};

// Builds the real context, then replaces its window list with copies of its first window under the
// given labels. It needs the embedded config to list at least one window, because front() is
// called.
AppContext context_with_windows(std::vector<std::string> labels) {
  AppContext context = create_app_context(embedded_asset_set());
  const WindowRecord main = context.config.app.windows.front();
  context.config.app.windows.clear();
  for (const std::string& label : labels) {
    WindowRecord record = main;
    record.label = label;
    // A window labelled "later" is not created at start, so the ordering test can check that
    // run_startup skips it.
    record.create_at_start = label != "later";
    context.config.app.windows.push_back(record);
  }
  return context;
}

// The lambda captures failing_label by value because it runs inside run_startup, after steps has
// returned.
StartupSteps steps(std::function<AppContext()> create, std::string failing_label = {}) {
  return {std::move(create), [failing_label](const AppContext&) -> std::unique_ptr<Application> {
            return std::make_unique<ScriptedApplication>(failing_label);
          }};
}

using StartupDeathTest = ::testing::Test;

TEST_F(StartupDeathTest, FailedContextEndsWith101AndOneLineBeforeAnythingIsBuilt) {
  const auto failing = [] () -> AppContext { throw ContextError("the permission table is broken"); };
  // The regex anchors the whole of stderr, so nothing from the application, not even "run;", may
  // appear before the one error line.
  EXPECT_EXIT(run_startup(steps(failing)), ::testing::ExitedWithCode(101),
              "^pemtrix: the generated application context failed during its creation: "
              "the permission table is broken\n$");
}

TEST_F(StartupDeathTest, ContextFailureThatIsNoStandardExceptionStillEndsWith101) {
  // A thrown int is no std::exception; run_startup must still exit with 101 and report it as
  // "unknown error".
  const auto failing = []() -> AppContext { throw 42; };
  EXPECT_EXIT(run_startup(steps(failing)), ::testing::ExitedWithCode(101),
              "^pemtrix: the generated application context failed during its creation: "
              "unknown error\n$");
}

TEST_F(StartupDeathTest, FailedBuildIsFatalWithItsError) {
  StartupSteps failing_build{[] { return create_app_context(embedded_asset_set()); },
                             [](const AppContext&) -> std::unique_ptr<Application> {
                               throw platform::BuildError("cannot open the display");
                             }};
  EXPECT_EXIT(run_startup(failing_build), ::testing::ExitedWithCode(101),
              "^pemtrix: error while building the application: cannot open the display\n$");
}

TEST_F(StartupDeathTest, FailedWindowIsFatalAsFailedToSetupApp) {
  const auto create = [] { return context_with_windows({"main", "second"}); };
  // The expected output shows main created before the failure, so windows open in list order and
  // the error stops everything after it.
  EXPECT_EXIT(run_startup(steps(create, "second")), ::testing::ExitedWithCode(101),
              "^run;window main;pemtrix: Failed to setup app: no web view for second\n$");
}

// The status goes back to main, with the application already torn down:
// nothing is left alive for exit to skip.
TEST_F(StartupDeathTest, OpensStartWindowsInOrderThenServesAndReturnsWhenTheLoopEnds) {
  // The expected stderr shows "later" skipped, windows before assets and commands, and the
  // application destroyed before run_startup returns.
  const auto create = [] { return context_with_windows({"main", "later", "second"}); };
  EXPECT_EXIT(
      {
        const int status = run_startup(steps(create));
        std::fputs("returned;", stderr);
        std::exit(status);
      },
      ::testing::ExitedWithCode(0),
      "^run;window main;window second;assets text/html with policy;"
      "commands \"1.0.0\";loop ended;application destroyed;returned;$");
}

#ifdef _WIN32
// The stack reserved for the calling thread, and its name.
std::size_t current_stack_reservation() {
  ULONG_PTR low = 0;
  ULONG_PTR high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  // The reservation is the span between the thread's low and high stack limits.
  return static_cast<std::size_t>(high - low);
}

std::string current_thread_name() {
  using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  // Looked up at run time by name; when the lookup or the call fails, the name is empty.
  const auto get = reinterpret_cast<GetDescription>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  wchar_t* name = nullptr;
  if (!get || FAILED(get(GetCurrentThread(), &name))) return {};
  std::string ascii;
  // Each wide character is narrowed to a char, which keeps ASCII names intact; the buffer the call
  // returned is then freed with LocalFree.
  for (const wchar_t* c = name; *c; ++c) ascii += static_cast<char>(*c);
  LocalFree(name);
  return ascii;
}

// More address space than any system reserves for one stack.
constexpr std::size_t kRefusedStackBytes = std::size_t{1} << 46;
#else
std::size_t current_stack_reservation() {
  std::size_t stack = 0;
  pthread_attr_t attributes;
  // pthread_getattr_np reports the running thread's actual attributes, so the size read is the
  // stack it really got.
  pthread_getattr_np(pthread_self(), &attributes);
  pthread_attr_getstacksize(&attributes, &stack);
  pthread_attr_destroy(&attributes);
  return stack;
}

std::string current_thread_name() {
  // 16 bytes holds a Linux thread name of at most 15 characters plus its terminator.
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

// Smaller than PTHREAD_STACK_MIN: pthread_attr_setstacksize says EINVAL.
constexpr std::size_t kRefusedStackBytes = 1;
#endif

TEST(ContextThread, RunsOnANamedThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  std::string name;
  const ContextOutcome outcome = create_context_on_thread([&] {
    stack = current_stack_reservation();
    name = current_thread_name();
    return create_app_context(embedded_asset_set());
  });
  ASSERT_TRUE(outcome.context.has_value()) << outcome.error;
  // 8 << 20 is 8 MiB (8,388,608 bytes); GE allows the system to reserve more.
  EXPECT_GE(stack, std::size_t{8} << 20);
  EXPECT_EQ(name, kContextThreadName);
}

TEST(ContextThread, AStackTheSystemRefusesIsReportedAsAThreadStartError) {
  try {
    // The second argument overrides the stack size so that thread creation is refused.
    create_context_on_thread([] { return create_app_context(embedded_asset_set()); },
                             kRefusedStackBytes);
    FAIL() << "no ThreadStartError";
  } catch (const ThreadStartError& error) {
    const std::string message = error.what();
    // Even with the overridden size the message must start with the 8MiB text and carry more text
    // after the colon.
    EXPECT_EQ(message.rfind("unable to create thread with 8MiB stack: ", 0), 0u) << message;
    EXPECT_GT(message.size(), std::string("unable to create thread with 8MiB stack: ").size());
  }
}

}  // namespace
}  // namespace pemtrix
