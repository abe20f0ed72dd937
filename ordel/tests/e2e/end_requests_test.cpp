// A request to end the program that comes while the requests are held back
// (sys::DeferredEndRequests) waits for the hold to end, then ends the
// program as it asks; with none, the program goes on after the hold. Each
// request is a real one, sent to a real process (support/hold_end_requests.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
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

} // namespace
} // namespace ordel::test
