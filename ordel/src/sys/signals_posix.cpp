// POSIX only: the requests to end the program, held back by the signal
// mask.
#include <signal.h>

#include "sys/signals.h"

namespace ordel::sys {

struct DeferredEndRequests::Saved {
  sigset_t mask;
};

DeferredEndRequests::DeferredEndRequests() : m_saved(new Saved()) {
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  sigaddset(&held, SIGTERM);
  sigaddset(&held, SIGHUP);
  sigprocmask(SIG_BLOCK, &held, &m_saved->mask);
}

// A signal that came meanwhile is delivered as the old mask returns, before
// sigprocmask() does: its default action ends the program here.
DeferredEndRequests::~DeferredEndRequests() {
  sigprocmask(SIG_SETMASK, &m_saved->mask, nullptr);
}

} // namespace ordel::sys
