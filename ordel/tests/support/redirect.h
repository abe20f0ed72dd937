// Runs a program with its output streams sent somewhere unusual.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/workspace.h"

namespace ordel::test {

enum class Sink {
  capture,     // read back into the Outcome
  closed,      // not open at all
  full,        // a device on which every write fails with "no space"
  broken_pipe, // a pipe whose reading end is already closed
};

// Runs `program` in `cwd` with standard input from the null device.
Outcome run_redirected(const std::filesystem::path &program, const std::vector<std::string> &args,
                       const std::filesystem::path &cwd, Sink out, Sink err);

} // namespace ordel::test
