// What every command shares: the workspace root and the cargo runner.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "task_error.h"

namespace ordel {

// The workspace root of a task runner whose package directory is
// `package_dir`: its parent, taken lexically; "." when it has no parent.
std::string workspace_root(std::string_view package_dir);

// The value of CARGO when it is set and valid Unicode, else "cargo".
std::string cargo_program();

// Runs the cargo program with `args` in the workspace root `root`, streams
// inherited, and waits. Fails with the start failure's description, or with
// "cargo {args joined by blanks} failed" when cargo does not exit with 0.
TaskResult<> run_cargo(const std::string &root, std::span<const std::string_view> args);

// The arguments joined by single blanks.
std::string join_args(std::span<const std::string_view> args);

} // namespace ordel
