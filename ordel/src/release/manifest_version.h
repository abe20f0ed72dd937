// The version line of the workspace's root Cargo.toml: found, read and
// rewritten as text, so that every other byte of the file stays as it was.
// Pure functions of their arguments.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "release/semver.h"
#include "task_error.h"

namespace ordel {

// The `version = ...` line of the [workspace.package] table: its number
// (from 0), its text without line ending, untrimmed, and the offset in the
// manifest at which it begins.
struct VersionLine {
  std::size_t number;
  std::string text;
  std::size_t begin;
};

// The first version line inside a [workspace.package] table, found by a
// line scan. The header may have whitespace inside its brackets and around
// its dot, a comment after it, and a byte order mark before it at the start
// of the file. A line that begins inside a multi-line string is text, not a
// header or a version line, when the manifest is TOML that scan_toml()
// reads; in any other text every line counts.
TaskResult<VersionLine> find_version_line(std::string_view manifest);

// The value of the version line: the content of a one-line string ("..." or
// '...') when only whitespace and a comment follow it; otherwise the rest of
// the line after "=", trimmed and without the double quotes at its ends.
TaskResult<std::string> current_version(std::string_view manifest);
// The same for a line that find_version_line() found.
TaskResult<std::string> current_version(const VersionLine &line);

// The version value `text`, as cargo reads one (release/semver.h). Fails
// with "`{text}` is not a version like 1.2.3 or 1.2.3-rc.1".
TaskResult<Version> parse_version_value(std::string_view text);

// The manifest with its version line replaced by `version = "{version}"`,
// what followed the old value when that was a one-line string (its
// whitespace and comment), and that line's own ending. `version` is checked
// as parse_version_value() checks it, before the line is looked for.
TaskResult<std::string> set_version(std::string_view manifest, std::string_view version);
// The same for the line that find_version_line() found in `manifest`.
std::string set_version(std::string_view manifest, const VersionLine &line, const Version &version);

} // namespace ordel
