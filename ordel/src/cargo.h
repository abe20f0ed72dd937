// How ordel runs cargo: the cargo program, the cargo runner, and the one
// `cargo metadata` run that the layer check and `version` read.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "child_failure.h"
#include "sys/process.h"
#include "task_error.h"

namespace ordel {

// The value of CARGO when it is set and valid Unicode, else "cargo".
std::string cargo_program();

// Runs the cargo program with `args` in the workspace root `root`, streams
// inherited, and waits; fails by start_failed() with `start_context`, or by
// exit_failed() when cargo does not exit with 0.
TaskResult<> run_cargo(const std::string &root, std::span<const std::string_view> args,
                       std::string_view start_context = {});

// Runs `program` (cargo) with `metadata --format-version 1 --no-deps` in
// `root`, both outputs captured, and returns `read` of its standard output.
// Fails by start_failed() when it cannot run; when the output does not read,
// by exit_failed() with cargo's standard error if cargo did not exit with 0
// (a failing cargo prints no document, and says why there), else by `read`'s
// own error.
template <typename Read>
std::invoke_result_t<Read &, std::string_view>
read_cargo_metadata(const std::string &program, const std::string &root, Read read) {
  const sys::Command command{program, {"metadata", "--format-version", "1", "--no-deps"}, root};
  auto output = sys::run_captured(command);
  if (!output) {
    return start_failed(output.error());
  }
  auto document = read(std::string_view(output->out));
  if (!document && !output->status.success()) {
    return exit_failed("cargo", command.args, output->err);
  }
  return document;
}

} // namespace ordel
