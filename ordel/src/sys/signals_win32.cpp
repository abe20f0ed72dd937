// Windows only: the requests to end the program, held back by a console
// control handler. The system runs the handlers on a thread of its own and
// may hold the lock of the handler list meanwhile (Wine does), which
// SetConsoleCtrlHandler() takes too: a handler that waits can keep that
// lock from everyone else.
#include <windows.h>

#include <atomic>

#include "sys/signals.h"

namespace ordel::sys {

namespace {

enum class Hold {
  off,       // no stretch is held
  waiting,   // a stretch is held and no request came
  requested, // a request came during the stretch and waits for the end
};

std::atomic<Hold> g_hold{Hold::off};

// A request during the stretch keeps the handler's thread here until the
// program ends: returning would let the next handler end the program at
// once, and for a console that closes, a logoff or a shutdown, the system
// end it after any handler returns. A request once the stretch is over
// goes on to the next handler, as with no handler here.
BOOL WINAPI hold_request(DWORD) {
  Hold was = Hold::waiting;
  if (!g_hold.compare_exchange_strong(was, Hold::requested) && was == Hold::off) {
    return FALSE;
  }
  for (;;) {
    ::Sleep(INFINITE);
  }
}

} // namespace

struct DeferredEndRequests::Saved {};

DeferredEndRequests::DeferredEndRequests() {
  g_hold = Hold::waiting;
  ::SetConsoleCtrlHandler(hold_request, TRUE);
}

// With no request, the handler is unregistered: a request that comes now
// finds the stretch over and waits for nothing, so nothing keeps the lock
// for long. With one, its thread may keep the lock for good, so the program
// ends here, with the status that the system's own handler gives, without
// unregistering and without the code that ExitProcess() runs in the
// libraries, which could wait for that lock too.
DeferredEndRequests::~DeferredEndRequests() {
  Hold was = Hold::waiting;
  if (g_hold.compare_exchange_strong(was, Hold::off)) {
    ::SetConsoleCtrlHandler(hold_request, FALSE);
    return;
  }
  constexpr UINT k_control_c_exit = 0xC000013A;
  ::TerminateProcess(::GetCurrentProcess(), k_control_c_exit);
  for (;;) {
    ::Sleep(INFINITE);
  }
}

// One object lives at a time: the state is the program's, not the object's.
// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
bool DeferredEndRequests::pending() const {
  return g_hold == Hold::requested;
}

} // namespace ordel::sys
