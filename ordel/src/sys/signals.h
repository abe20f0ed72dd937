// Holds back the requests to end the program (Ctrl+C, a terminal that
// closes, a polite kill) for a stretch of work that must not be cut in two.
#pragma once

#include "util/owner.h"

namespace ordel::sys {

// While an object lives, a request to end the program waits: on POSIX,
// SIGINT, SIGTERM and SIGHUP are blocked; on Windows, a console control
// handler holds Ctrl+C, Ctrl+Break and the closing of the console. When the
// object goes, a request that came meanwhile takes effect as it would have:
// the program ends as the signal asks (on Windows with the status of
// Ctrl+C). Only one object lives at a time; nothing fails.
class DeferredEndRequests {
public:
  DeferredEndRequests();
  DeferredEndRequests(const DeferredEndRequests &) = delete;
  DeferredEndRequests &operator=(const DeferredEndRequests &) = delete;
  ~DeferredEndRequests();

private:
  struct Saved; // what the platform had before
  Owner<Saved> m_saved;
};

} // namespace ordel::sys
