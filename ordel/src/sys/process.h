// Child processes: started argument by argument (never through a shell),
// waited for without a time limit.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sys/sys_error.h"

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

// Runs the command with the parent's environment and standard streams.
SysResult<ExitStatus> run_inherited(const Command &command);

// Runs the command with standard input from the null device and both output
// streams captured. Both are read to their end while the child runs, so a
// child that writes much to either one never stalls.
SysResult<CapturedOutput> run_captured(const Command &command);

} // namespace ordel::sys
