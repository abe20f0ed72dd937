// The workspace version command: `ordel version [set X.Y.Z[-pre]]`.
#pragma once

#include <span>
#include <string>

#include "task_error.h"

namespace ordel {

// Shows the version of the workspace `root`, or sets it in its root
// Cargo.toml and brings the lock file up to date through cargo.
TaskResult<> version_command(const std::string &root, std::span<const std::string> args);

// Runs `{cargo program} update --workspace [--offline]` in `root` with
// inherited streams. Fails with "cargo update: {error}" when cargo cannot
// run, or "cargo update --workspace[ --offline] failed" when it does not
// exit with 0.
TaskResult<> cargo_update(const std::string &root, bool offline);

} // namespace ordel
