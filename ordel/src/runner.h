// What every command shares: the workspace root, the cargo runner, and the
// one rule by which a child's end becomes a message.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sys/sys_error.h"
#include "task_error.h"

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
std::optional<std::string> enclosing_workspace(
    std::string_view dir,
    const std::function<std::optional<std::string>(const std::string &)> &manifest_at);

// Fails when the current directory lies in a cargo workspace other than
// `root`, the one this task runner belongs to, naming both; a task runner
// installed for one checkout never acts on it from inside another.
TaskResult<> check_current_workspace(const std::string &root);

// The value of CARGO when it is set and valid Unicode, else "cargo".
std::string cargo_program();

// A child that could not be started or waited for: the error's text, after
// `context` (such as "cargo update: ") when one is given.
TaskError start_failed(const sys::SysError &error, std::string_view context = {});

// A child that did not exit with 0: "{name} {args joined by blanks} failed",
// then ": " and its standard error (decoded as UTF-8 with replacement,
// trailing White_Space removed) when that was captured and leaves any text.
// `name` is how messages call the program: "cargo" whatever CARGO names.
TaskError exit_failed(std::string_view name, std::span<const std::string> args,
                      std::string_view err = {});

// Runs the cargo program with `args` in the workspace root `root`, streams
// inherited, and waits; fails by start_failed() with `start_context`, or by
// exit_failed() when cargo does not exit with 0.
TaskResult<> run_cargo(const std::string &root, std::span<const std::string_view> args,
                       std::string_view start_context = {});

} // namespace ordel
