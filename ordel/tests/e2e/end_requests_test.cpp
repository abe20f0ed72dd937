// A request to end the program that comes while the requests are held back
// (sys::DeferredEndRequests) waits for the hold to end, then ends the
// program as it asks; with none, the program goes on after the hold. Each
// request is a real one, sent to a real process (support/hold_end_requests.cpp);
// on Linux `version set` is sent each at each of its renames too.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/resource.h>
#endif

#include "support/workspace.h"

namespace ordel::test {
namespace {

struct Request {
  std::string name; // the case's
  std::string sent; // hold_end_requests' argument
  // The last line of hold_end_requests: how the holder ended.
  std::string ended;
};

void PrintTo(const Request &request, std::ostream *os) {
  *os << request.sent;
}

#ifdef _WIN32

// What the system's own handler ends a program with, whatever the request:
// STATUS_CONTROL_C_EXIT.
const std::string k_ended_by_request = "status 0xC000013A";

const std::vector<Request> k_requests = {
    {"ConsoleCtrlC", "console:ctrl-c", k_ended_by_request},
    {"ConsoleCtrlBreak", "console:ctrl-break", k_ended_by_request},
    {"CtrlC", "thread:ctrl-c", k_ended_by_request},
    {"CtrlBreak", "thread:ctrl-break", k_ended_by_request},
    {"ConsoleClosed", "thread:close", k_ended_by_request},
    {"Logoff", "thread:logoff", k_ended_by_request},
    {"Shutdown", "thread:shutdown", k_ended_by_request},
    {"None", "none", "status 0x00000000"},
};

// Wine's ntdll tells itself apart by an export of its own.
bool under_wine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

#else

Request by_signal(const std::string &name, int signal) {
  return {name, std::to_string(signal), "signal " + std::to_string(signal)};
}

const std::vector<Request> k_requests = {
    by_signal("SIGINT", SIGINT),   by_signal("SIGTERM", SIGTERM), by_signal("SIGHUP", SIGHUP),
    by_signal("SIGQUIT", SIGQUIT), {"None", "none", "status 0"},
};

bool under_wine() {
  return false;
}

#endif

// hold_end_requests' status when it could not send the request.
constexpr int k_not_sent = 3;

class EndRequests : public ::testing::TestWithParam<Request> {};

TEST_P(EndRequests, WaitForTheHoldToEndThenEndTheProgram) {
  const Request &request = GetParam();
  const Outcome outcome =
      launch({.program = HOLD_END_REQUESTS_PATH, .args = {request.sent}, .cwd = {}});
  if (outcome.status == k_not_sent && under_wine()) {
    GTEST_SKIP() << "Wine cannot send it: " << outcome.err;
  }
  const std::string held = request.sent == "none" ? "held\nwent on\n" : "held\nrequest pending\n";
  EXPECT_EQ(outcome, (Outcome{held + request.ended + "\n", "", 0}));
}

INSTANTIATE_TEST_SUITE_P(, EndRequests, ::testing::ValuesIn(k_requests),
                         [](const ::testing::TestParamInfo<Request> &info) {
                           return info.param.name;
                         });

#if !defined(_WIN32) && defined(KILL_AT_RENAME_PATH)

using EndRequestsInASet = WorkspaceTest;

// While it lives, SIGQUIT takes its default action in the programs started,
// as from a terminal (a shell starts a job in the background with it
// ignored), but for the core it would dump. kill_at_rename sees to the
// other requests.
class QuitAsFromATerminal {
public:
  QuitAsFromATerminal() {
    ::getrlimit(RLIMIT_CORE, &m_core);
    const rlimit no_core{0, m_core.rlim_max};
    ::setrlimit(RLIMIT_CORE, &no_core);
    m_action = ::signal(SIGQUIT, SIG_DFL);
  }
  QuitAsFromATerminal(const QuitAsFromATerminal &) = delete;
  QuitAsFromATerminal &operator=(const QuitAsFromATerminal &) = delete;
  ~QuitAsFromATerminal() {
    ::signal(SIGQUIT, m_action);
    ::setrlimit(RLIMIT_CORE, &m_core);
  }

private:
  rlimit m_core{};
  void (*m_action)(int) = SIG_DFL;
};

std::string root_manifest(const std::string &version) {
  return "[workspace]\nmembers = []\n\n[workspace.package]\nversion = \"" + version + "\"\n";
}

// Every file below the workspace root, by its path from there.
std::vector<std::string> files() {
  std::vector<std::string> paths;
  for (const auto &entry : fs::recursive_directory_iterator(WorkspaceTest::root())) {
    paths.push_back(fs::relative(entry.path(), WorkspaceTest::root()).generic_string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// `version set` sent each request as it enters each of its renames (its
// record's, the manifest's) makes them all, then ends by that signal,
// before cargo's update: the manifest is the new one, whole, and the files
// are those of a whole set.
TEST_F(EndRequestsInASet, WaitForEveryRename) {
  const QuitAsFromATerminal quit;
  const auto set_cut_at = [](long n, int signal) {
    return run(KILL_AT_RENAME_PATH, {"-" + std::to_string(signal), std::to_string(n),
                                     ORDEL_E2E_PATH, "version", "set", "0.4.0"});
  };
  respond_root_metadata();
  write("Cargo.toml", root_manifest("0.3.0"));
  const Outcome whole = set_cut_at(1000, SIGINT);
  ASSERT_EQ(whole.status, 3) << whole.err;
  const std::string renames = whole.out.substr(whole.out.rfind('\n', whole.out.size() - 2) + 1);
  ASSERT_EQ(whole.out, "version: 0.3.0 -> 0.4.0\n" + renames);
  const std::vector<std::string> whole_files = files();
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    for (long n = 1; n <= std::stol(renames); ++n) {
      SCOPED_TRACE("signal " + std::to_string(signal) + " at rename " + std::to_string(n));
      reset_fakes();
      respond_root_metadata();
      write("Cargo.toml", root_manifest("0.3.0"));
      EXPECT_EQ(set_cut_at(n, signal), (Outcome{renames, "", 0}));
      EXPECT_EQ(read(root() / "Cargo.toml"), root_manifest("0.4.0"));
      EXPECT_EQ(files(), whole_files);
      for (const Call &call : calls()) {
        EXPECT_NE(call.args.front(), "update");
      }
    }
  }
}

#endif

} // namespace
} // namespace ordel::test
