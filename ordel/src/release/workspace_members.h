// What the version command reads of `cargo metadata --format-version 1
// --no-deps`: the workspace root and the manifest of every member.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "task_error.h"

namespace ordel {

struct WorkspaceMembers {
  // The directory of the root manifest, as cargo names it.
  std::string root;
  // Each package's Cargo.toml, in document order.
  std::vector<std::string> manifests;
};

// Reads `workspace_root` and each package's `manifest_path`. Fails with the
// reader's "{fault} at line {} column {}" when `json` is not one JSON
// document, and with "no workspace root and member manifests in cargo's
// metadata" when either is missing or not a string.
TaskResult<WorkspaceMembers> read_workspace_members(std::string_view json);

} // namespace ordel
