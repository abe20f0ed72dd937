// What every command shares: the workspace root and the cargo runner.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "task_error.h"

namespace ordel {

// The task runner's own package directory, fixed when the program is built
// (defined per executable).
std::string_view package_dir();

// The parent of the package directory, taken lexically; "." when it has no
// parent. Worked out afresh at every call.
std::string workspace_root();

// The value of CARGO when it is set and valid Unicode, else "cargo".
std::string cargo_program();

// Runs the cargo program with `args` in the workspace root, streams
// inherited, and waits. Fails with the start failure's description, or with
// "cargo {args joined by blanks} failed" when cargo does not exit with 0.
TaskResult<> run_cargo(std::span<const std::string_view> args);

// The arguments joined by single blanks.
std::string join_args(std::span<const std::string_view> args);

} // namespace ordel
