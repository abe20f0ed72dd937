/*
 * Starts cargo in the workspace root and turns its two ways of failing into task errors:
 * start_failed() when it could not be run, exit_failed() when it ran and did not succeed.
 */
#include "runner.h"

#include "sys/env.h"
#include "sys/path.h"
#include "sys/process.h"
#include "util/join.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace ordel {

std::string workspace_root(std::string_view package_dir) {
  return sys::parent_or_dot(package_dir);
}

std::string cargo_program() {
  return sys::unicode_env("CARGO").value_or("cargo");
}

TaskError start_failed(const sys::SysError &error, std::string_view context) {
  return TaskError{std::string(context) + error.text};
}

TaskError exit_failed(std::string_view name, std::span<const std::string> args,
                      std::string_view err) {
  std::string message(name);
  if (!args.empty()) {
    message += ' ';
    message += join(args, " ");
  }
  message += " failed";
  // `text` below is a view into this string, so the decoded copy must stay alive until it is
  // appended.
  const std::string complaint = to_utf8_lossy(err);
  if (const std::string_view text = trim_end(complaint); !text.empty()) {
    message += ": ";
    message += text;
  }
  return TaskError{std::move(message)};
}

TaskResult<> run_cargo(const std::string &root, std::span<const std::string_view> args,
                       std::string_view start_context) {
  const sys::Command command{cargo_program(), {args.begin(), args.end()}, root};
  auto status = sys::run_inherited(command);
  if (!status) {
    return start_failed(status.error(), start_context);
  }
  // The streams were inherited, so there is no captured standard error to pass and the message
  // ends at "failed".
  if (!status->success()) {
    return exit_failed("cargo", command.args);
  }
  return {};
}

} // namespace ordel
