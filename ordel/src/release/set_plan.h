// What a version set writes, in which order: the renames that keep every
// internal requirement accepting the version of the package it names at
// each moment, and the journal that lets the next set tell the texts they
// leave. Pure functions of their arguments.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "release/manifest_journal.h"
#include "release/manifest_replacement.h"
#include "release/semver.h"
#include "task_error.h"

namespace ordel {

// A manifest of the workspace as a set finds it.
struct SetManifest {
  // Where the set reads and writes it.
  std::string path;
  // Its directory, as cargo names it (the base of its dependency paths).
  std::string dir;
  // From the workspace root, "/" between components; empty when it lies
  // outside the root, and then no journal names it.
  std::string relative;
  // What it holds now.
  std::string text;
};

struct SetPlan {
  // The root's version that the set starts from, for its report.
  std::string old_version;
  std::vector<ManifestRename> renames;
  Journal journal;
};

// The renames that set `version`, the root's manifest being the first of
// `manifests` and the one that holds the versions of the packages that take
// the workspace version. Each manifest goes from its base to the base with
// its internal requirements following `version` (internal_requirements.h),
// the root's version line too. Its base is its text, or, when `journal`
// records an interrupted set of the workspace, what that set was taking it
// to: the set's end for a text that the set left, and for a text edited
// since, that text with each requirement that still reads as the set's
// bridge given the set's final one. The root's rename changes the versions, so
// it comes after every manifest whose requirements would not accept the new
// version, each of which first passes through a text whose requirements
// accept both the current and the new version (bridging_edits()), and
// before the rest. Fails as scan_toml(), find_version_line(),
// current_version() and requirement_edits() fail, before any rename is
// given. The journal names the manifests renamed by their relative paths,
// with `root` and `version`.
TaskResult<SetPlan> plan_set(std::span<const SetManifest> manifests, const Version &version,
                             const std::string &root, const Journal *journal);

// Why `journal` is none of the workspace at `root` whose manifests lie at
// `relatives`: it belongs to another root, or names a file that is no
// manifest of the workspace; nothing when it is.
std::optional<std::string> journal_fault(const Journal &journal, std::string_view root,
                                         std::span<const std::string> relatives);

} // namespace ordel
