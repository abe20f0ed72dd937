// The parts of child processes that are the same on every platform.
#include "sys/process.h"

#include <utility>

#include "sys/child_parts.h"

namespace ordel::sys {

CapturingChild::CapturingChild(Parts parts) : m_parts(std::move(parts)) {}
CapturingChild::CapturingChild(CapturingChild &&other) noexcept = default;
CapturingChild &CapturingChild::operator=(CapturingChild &&other) noexcept = default;
CapturingChild::~CapturingChild() = default;

SysResult<StreamedRun> CapturingChild::finish(OutputSink sink) {
  StreamedRun run;
  auto drained = drain_pipes(*m_parts, sink, run.err);
  // Closed before the wait even when draining failed: a child still writing then gets an error
  // instead of blocking on a full pipe while we wait for it.
  close_pipes(*m_parts);
  // Waits before either error is returned, so a failed drain does not skip it; the drain's error
  // takes precedence.
  auto status = wait_for_child(*m_parts);
  if (!drained) {
    return std::move(drained).error();
  }
  if (!status) {
    return std::move(status).error();
  }
  run.status = *status;
  return run;
}

SysResult<CapturedOutput> run_captured(const Command &command) {
  auto child = CapturingChild::start(command);
  if (!child) {
    return std::move(child).error();
  }
  CapturedOutput output;
  auto run = child->finish([&](std::string_view chunk) { append_captured(output.out, chunk); });
  // A child's nonzero exit code is no error here: it comes back in status.
  if (!run) {
    return std::move(run).error();
  }
  output.status = run->status;
  output.err = std::move(run->err);
  return output;
}

} // namespace ordel::sys
