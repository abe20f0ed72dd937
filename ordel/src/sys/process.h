// Child processes: started argument by argument (never through a shell),
// waited for without a time limit.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sys/sys_error.h"
#include "util/function_ref.h"
#include "util/owner.h"

namespace ordel::sys {

struct Command {
  // A name without a directory part is looked up on the executable search
  // path; "program not found" when it is nowhere, "program path has no file
  // name" when it is empty.
  std::string program;
  std::vector<std::string> args;
  std::string working_dir;
};

struct ExitStatus {
  // Empty when the child ended without an exit code (killed by a signal).
  std::optional<int> code;

  bool success() const {
    return code == 0;
  }
};

struct CapturedOutput {
  ExitStatus status;
  std::string out;
  std::string err;
};

// Takes a child's standard output chunk by chunk, as it arrives. A chunk is
// never empty and stays valid only during the call.
using OutputSink = FunctionRef<void(std::string_view chunk)>;

// How a child whose standard output went to a sink ended, and all it wrote
// to standard error.
struct StreamedRun {
  ExitStatus status;
  std::string err;
};

// The platform's half of a CapturingChild: the child and our ends of its
// pipes (sys/child_parts.h), freed by the platform's file, which alone knows
// its type.
struct ChildParts;
struct ChildPartsDeleter {
  void operator()(ChildParts *parts) const noexcept;
};

// A running child with standard input from the null device and both output
// streams captured. Whoever owns it may do other work while the child runs,
// then reads its output with finish(). A child that is let go without
// finish() has its pipes closed (a child still writing to them then fails)
// and is waited for, so that none outlives its owner.
class CapturingChild {
public:
  static SysResult<CapturingChild> start(const Command &command);

  CapturingChild(CapturingChild &&other) noexcept;
  CapturingChild &operator=(CapturingChild &&other) noexcept;
  ~CapturingChild();

  // Reads both streams to their end while the child runs, standard output
  // into `sink` and standard error into the result, then waits for the
  // child. Neither stream can stall the child however much it writes to
  // either. Call it once.
  SysResult<StreamedRun> finish(OutputSink sink);

private:
  using Parts = Owner<ChildParts, ChildPartsDeleter>;
  explicit CapturingChild(Parts parts);

  Parts m_parts;
};

// Runs the command with the parent's environment and standard streams.
SysResult<ExitStatus> run_inherited(const Command &command);

// A CapturingChild run to its end with standard output collected whole.
SysResult<CapturedOutput> run_captured(const Command &command);

} // namespace ordel::sys
