// Windows only: the requests to end the program, held back by a console
// control handler. The system runs the handler on a thread of its own.
#include <windows.h>

#include <atomic>

#include "sys/signals.h"

namespace ordel::sys {

namespace {

// Set by the handler when a request came while one was held back.
std::atomic<bool> g_requested{false};

// Holds the handler's thread until the program ends: returning would let
// the next handler end the program at once, and for the closing of the
// console, end it after the handler returns in any case.
BOOL WINAPI hold_request(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  g_requested = true;
  for (;;) {
    ::Sleep(INFINITE);
  }
}

} // namespace

struct DeferredEndRequests::Saved {};

DeferredEndRequests::DeferredEndRequests() {
  ::SetConsoleCtrlHandler(hold_request, TRUE);
}

DeferredEndRequests::~DeferredEndRequests() {
  ::SetConsoleCtrlHandler(hold_request, FALSE);
  if (g_requested) {
    // What the default handler of Ctrl+C gives.
    constexpr UINT k_control_c_exit = 0xC000013A;
    ::ExitProcess(k_control_c_exit);
  }
}

} // namespace ordel::sys
