// POSIX only: the requests to end the program, held back by the signal
// mask. The program has one thread, whose mask is the process's.
#include <signal.h>

#include "sys/signals.h"

namespace ordel::sys {

struct DeferredEndRequests::Saved {
  sigset_t mask;
};

namespace {

constexpr int k_requests[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

} // namespace

DeferredEndRequests::DeferredEndRequests() : m_saved(new Saved()) {
  sigset_t held;
  sigemptyset(&held);
  for (const int request : k_requests) {
    sigaddset(&held, request);
  }
  sigprocmask(SIG_BLOCK, &held, &m_saved->mask);
}

// A signal that came meanwhile is delivered as the old mask returns, before
// sigprocmask() does: its default action ends the program here. One that
// the old mask blocked stays pending, as it would have.
DeferredEndRequests::~DeferredEndRequests() {
  sigprocmask(SIG_SETMASK, &m_saved->mask, nullptr);
}

// A request that the old mask blocked too waits on after the object.
bool DeferredEndRequests::pending() const {
  sigset_t pending;
  sigpending(&pending);
  for (const int request : k_requests) {
    if (sigismember(&pending, request) == 1 && sigismember(&m_saved->mask, request) == 0) {
      return true;
    }
  }
  return false;
}

} // namespace ordel::sys
