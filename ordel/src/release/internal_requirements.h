// The requirements in a manifest on the workspace's own packages that take
// the workspace version: found among the values of its TOML and rewritten
// to follow a new version. Pure functions of their arguments.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "release/manifest_toml.h"
#include "sys/path.h"
#include "task_error.h"
#include "util/string_set.h"

namespace ordel {

// Whether the manifest's package takes its version from the workspace:
// `version.workspace = true`, `version = { workspace = true }` or a
// [package.version] table with `workspace = true`.
bool takes_workspace_version(std::span<const TomlValue> values);

// A stretch of a manifest and the text that replaces it.
struct TextEdit {
  std::size_t begin;
  std::size_t end;
  std::string text;
};

// The edits that make the manifest's requirements follow `version`: every
// dependency entry in [workspace.dependencies] and in the dependency tables
// ([dependencies], [dev-dependencies], [build-dependencies] and their
// [target.'...'] forms) that has both a `path` and a `version`, no
// `workspace = true`, and whose path, resolved against `manifest_dir`, is
// one of `package_dirs` (resolved as sys::resolve_lexically() gives them).
// Its version is rewritten by follow_requirement(); a refusal fails with
// "{manifest_path}: the requirement `{req}` of `{dependency}` cannot follow
// the version {version}", before any edit is given.
TaskResult<std::vector<TextEdit>>
requirement_edits(std::string_view manifest_path, std::string_view manifest_dir,
                  std::span<const TomlValue> values, const StringViewSet &package_dirs,
                  std::string_view version, sys::PathStyle style = sys::k_native_path_style);

// `text` with the edits, which must be in order and apart, made.
std::string apply_edits(std::string_view text, std::span<const TextEdit> edits);

} // namespace ordel
