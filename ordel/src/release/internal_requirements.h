// The requirements in a manifest on the workspace's own packages that take
// the workspace version: found among the values of its TOML and rewritten
// to follow a new version. Pure functions of their arguments.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "release/manifest_toml.h"
#include "release/semver.h"
#include "release/version_requirement.h"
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

// A requirement of the manifest on one of the workspace's packages that take
// the workspace version: the `version` of a dependency entry in
// [workspace.dependencies] or a dependency table ([dependencies],
// [dev-dependencies], [build-dependencies] and their [target.'...'] forms)
// that has both a `path` and a `version`, no `workspace = true`, and whose
// path, resolved against `manifest_dir`, is one of `package_dirs` (resolved
// as sys::resolve_lexically() gives them). In the order of the entries.
struct InternalRequirement {
  std::string_view name;
  const TomlValue *version;
  // The value read as a requirement; none when cargo would not read it.
  std::optional<Requirement> requirement;
};
std::vector<InternalRequirement>
internal_requirements(std::string_view manifest_dir, std::span<const TomlValue> values,
                      const StringViewSet &package_dirs,
                      sys::PathStyle style = sys::k_native_path_style);

// The edits that make the requirements follow `version`, each rewritten by
// Requirement::follow(); a refusal fails with "{manifest_path}: the
// requirement `{req}` of `{dependency}` cannot follow the version
// {version}", before any edit is given.
TaskResult<std::vector<TextEdit>>
requirement_edits(std::string_view manifest_path, std::span<const InternalRequirement> requirements,
                  const Version &version);

// A requirement that does not accept both `from` and `to`, and the edit
// that puts bridging_requirement() in its place while its package moves
// from the one to the other.
struct Bridging {
  const InternalRequirement *requirement;
  TextEdit edit;
};

// The bridgings that make every requirement accept both versions, in order.
std::vector<Bridging> bridgings(std::span<const InternalRequirement> requirements,
                                const Version &from, const Version &to);

// Whether every requirement accepts `version`.
bool all_accept(std::span<const InternalRequirement> requirements, const Version &version);

// `text` with the edits, which must be in order and apart, made.
std::string apply_edits(std::string_view text, std::span<const TextEdit> edits);

} // namespace ordel
