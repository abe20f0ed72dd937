#include "runner.h"

#include "sys/env.h"
#include "sys/path.h"
#include "sys/process.h"

namespace ordel {

std::string workspace_root(std::string_view package_dir) {
  return sys::parent_or_dot(package_dir);
}

std::string cargo_program() {
  return sys::unicode_env("CARGO").value_or("cargo");
}

std::string join_args(std::span<const std::string_view> args) {
  std::string joined;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) {
      joined += ' ';
    }
    joined += args[i];
  }
  return joined;
}

TaskResult<> run_cargo(const std::string &root, std::span<const std::string_view> args) {
  sys::Command command{cargo_program(), {args.begin(), args.end()}, root};
  auto status = sys::run_inherited(command);
  if (!status) {
    return TaskError{std::move(status).error().text};
  }
  if (!status->success()) {
    return TaskError{"cargo " + join_args(args) + " failed"};
  }
  return {};
}

} // namespace ordel
