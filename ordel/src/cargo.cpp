/*
 * Looks up the cargo program anew for each run and reports a failed start and a failed exit as
 * different task errors.
 */
#include "cargo.h"

#include "sys/env.h"

namespace ordel {

std::string cargo_program() {
  return sys::unicode_env("CARGO").value_or("cargo");
}

TaskResult<> run_cargo(const std::string &root, std::span<const std::string_view> args,
                       std::string_view start_context) {
  // Kept in a variable because a failed exit reports these arguments again after the run.
  const sys::Command command{cargo_program(), {args.begin(), args.end()}, root};
  auto status = sys::run_inherited(command);
  if (!status) {
    return start_failed(status.error(), start_context);
  }
  if (!status->success()) {
    return exit_failed("cargo", command.args);
  }
  return {};
}

} // namespace ordel
