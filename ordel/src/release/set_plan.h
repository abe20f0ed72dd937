// What a version set writes, in which order: the renames that keep every
// internal requirement accepting the version of the package it names at
// each moment, and the record that lets the next set read the bridges
// back. A pure function of its arguments.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "release/manifest_replacement.h"
#include "release/semver.h"
#include "release/set_record.h"
#include "task_error.h"

namespace ordel {

// A manifest of the workspace as a set finds it.
struct SetManifest {
  // Where the set reads and writes it.
  std::string path;
  // Its directory, as cargo names it (the base of its dependency paths).
  std::string dir;
  // From the workspace root, "/" between components; empty when it lies
  // outside the root, and then no record names it.
  std::string relative;
  // What it holds now.
  std::string text;
};

struct SetPlan {
  // The root's version that the set starts from, for its report.
  std::string old_version;
  std::vector<ManifestRename> renames;
  SetRecord record;
};

// The renames that set `version`, the root's manifest being the first of
// `manifests` and the one that holds the versions of the packages that take
// the workspace version. Each manifest is planned from its text with the
// bridges that `record` (of an interrupted set) names read back
// (read_back()), as a set plans over a workspace that no set touched: it
// goes to that text with its internal requirements following `version`
// (internal_requirements.h), the root's version line too. The root's rename
// changes the versions, so it comes after every manifest whose
// requirements would not accept the new version, each of which first
// passes through a text whose requirements accept both the current and
// the new version (bridgings()), and before the rest. Fails as
// scan_toml(), find_version_line(), current_version() and
// requirement_edits() fail, before any rename is given. The record names
// `root`, `version` and every bridge that the manifests hold at any moment
// of the renames: those written and those read back.
TaskResult<SetPlan> plan_set(std::span<const SetManifest> manifests, const Version &version,
                             const std::string &root, const SetRecord *record);

} // namespace ordel
