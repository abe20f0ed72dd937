// Runs a program and kills it, with everything it started, after a delay.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace ordel::test {

// Starts `program` in `cwd` in a process group of its own, with its standard
// streams on the null device, waits `delay`, sends SIGKILL to the whole
// group and reaps the program. True when the signal ended it; false when it
// had already ended on its own.
bool run_and_kill(const std::filesystem::path &program, const std::vector<std::string> &args,
                  const std::filesystem::path &cwd, std::chrono::microseconds delay);

} // namespace ordel::test
