// The workspace's identity: the root that a task runner belongs to, and the
// workspace that a directory lies in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "task_error.h"
#include "util/function_ref.h"

namespace ordel {

// The workspace root of a task runner whose package directory is
// `package_dir`: its parent, taken lexically; "." when it has no parent.
std::string workspace_root(std::string_view package_dir);

// Whether the manifest text `manifest` declares a workspace: defines a
// `workspace` table as cargo reads it (defines_workspace_table()); in a text
// that the scan does not read, a line that is the table header [workspace]
// (blanks and a comment around it allowed).
bool declares_workspace(std::string_view manifest);

// The root of the workspace that the absolute directory `dir` lies in: the
// nearest of `dir` and its parents whose Cargo.toml (its text as
// `manifest_at(directory)` gives it) declares a workspace; none outside any.
std::optional<std::string>
enclosing_workspace(std::string_view dir,
                    FunctionRef<std::optional<std::string>(const std::string &)> manifest_at);

// Fails when the current directory lies in a cargo workspace other than
// `root`, the one this task runner belongs to, naming both; a task runner
// installed for one checkout never acts on it from inside another.
TaskResult<> check_current_workspace(const std::string &root);

} // namespace ordel
