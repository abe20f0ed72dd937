// Runs a program with its output streams sent somewhere unusual. The
// platform's part of the fixture, with set_env(), sits in redirect_posix.cpp
// and redirect_win32.cpp.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/workspace.h"

namespace ordel::test {

enum class Sink {
  capture,     // read back into the Outcome
  closed,      // not open at all
  broken_pipe, // a pipe whose reading end is already closed
  full,        // POSIX: a device on which every write fails with "no space"
  stale,       // Windows: a handle value that names no open handle
  read_only,   // Windows: a handle that refuses every write
};

// Runs `program` in `cwd` with standard input from the null device. The
// arguments are passed unchanged, so that they can be invalid Unicode (see
// k_not_unicode).
Outcome run_redirected(const std::filesystem::path &program, const std::vector<std::string> &args,
                       const std::filesystem::path &cwd, Sink out, Sink err);

} // namespace ordel::test
