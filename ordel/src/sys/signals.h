// Holds back the requests to end the program (Ctrl+C, a terminal or a
// console that closes, a polite kill, a logoff) for a stretch of work that
// must not be cut in two.
#pragma once

#include "util/owner.h"

namespace ordel::sys {

// While an object lives, a request to end the program waits: on POSIX,
// SIGINT, SIGTERM, SIGHUP and SIGQUIT are blocked; on Windows, a console
// control handler holds Ctrl+C, Ctrl+Break, the closing of the console, a
// logoff and a shutdown. When the object goes, a request that came meanwhile
// ends the program there and then, as it would have at once: on POSIX by
// the signal's own default action (SIGQUIT with its core dump); on Windows
// with the status of the system's own handler, STATUS_CONTROL_C_EXIT
// (0xC000013A), whichever the request. A request that the program ignores
// stays ignored. Windows waits a few seconds only for a console that
// closes, a logoff or a shutdown, then ends the program whatever it is
// doing. Only one object lives at a time; nothing fails.
class DeferredEndRequests {
public:
  DeferredEndRequests();
  DeferredEndRequests(const DeferredEndRequests &) = delete;
  DeferredEndRequests &operator=(const DeferredEndRequests &) = delete;
  ~DeferredEndRequests();

  // Whether a request came meanwhile, to end the program as the object goes.
  bool pending() const;

private:
  struct Saved; // what the platform had before
  Owner<Saved> m_saved;
};

} // namespace ordel::sys
