/*
 * Builds the renames of a version set in three groups: members passing through a bridge text, the
 * root's manifest, then members reaching their final text. Recorded bridges in a manifest are
 * first read back into a base text, and the requirement edits are applied to that base. Positions
 * in scanned values belong to the text they came from, so a changed base is scanned again. A
 * rename's old text is what the rename before it leaves in that manifest.
 */
#include "release/set_plan.h"

#include "release/internal_requirements.h"
#include "release/manifest_toml.h"
#include "release/manifest_version.h"
#include "sys/path.h"
#include "util/string_set.h"

namespace ordel {

namespace {

TaskResult<std::vector<TomlValue>> scanned(const SetManifest &manifest, std::string_view text) {
  auto values = scan_toml(text);
  if (!values) {
    return TaskError{manifest.path + ": line " + std::to_string(values.error()) +
                     " is not TOML that ordel reads"};
  }
  return std::move(*values);
}

} // namespace

TaskResult<SetPlan> plan_set(std::span<const SetManifest> manifests, const Version &version,
                             const std::string &root, const SetRecord *record) {
  std::vector<std::vector<TomlValue>> values_now;
  values_now.reserve(manifests.size());
  for (const SetManifest &manifest : manifests) {
    auto values = scanned(manifest, manifest.text);
    if (!values) {
      return std::move(values).error();
    }
    values_now.push_back(std::move(*values));
  }
  // The directories of the packages that take the workspace version;
  // `package_dirs` views `dirs`.
  std::vector<std::string> dirs;
  // Reserved up front: at most one directory per manifest is added, so the vector does not
  // reallocate and the views in `package_dirs` stay valid, even those of short strings stored
  // inside their objects.
  dirs.reserve(manifests.size());
  StringViewSet package_dirs;
  for (std::size_t i = 0; i < manifests.size(); ++i) {
    if (takes_workspace_version(values_now[i])) {
      dirs.push_back(sys::resolve_lexically(sys::k_native_path_style, manifests[i].dir, "."));
      package_dirs.insert(dirs.back());
    }
  }
  // `manifests` must not be empty; the loop below takes index 0 as the root too.
  const SetManifest &root_manifest = manifests.front();
  auto old_version = current_version(root_manifest.text);
  if (!old_version) {
    return std::move(old_version).error();
  }
  // The version the packages have now; none where the root holds no
  // version cargo reads, and then there is nothing to bridge from.
  const std::optional<Version> now = Version::parse(*old_version);

  SetPlan plan{std::move(*old_version), {}, {root, version.text(), {}}};
  std::vector<ManifestRename> bridged;
  std::vector<ManifestRename> finals;
  for (std::size_t i = 0; i < manifests.size(); ++i) {
    const SetManifest &manifest = manifests[i];
    const std::vector<InternalRequirement> requirements_now =
        internal_requirements(manifest.dir, values_now[i], package_dirs);
    // The text as no set had touched it.
    std::string base = manifest.text;
    std::vector<TomlValue> base_values;
    if (record != nullptr && !manifest.relative.empty()) {
      ReadBack read = read_back(*record, manifest.relative, requirements_now, now);
      if (!read.edits.empty()) {
        base = apply_edits(manifest.text, read.edits);
        auto values = scanned(manifest, base);
        if (!values) {
          return std::move(values).error();
        }
        base_values = std::move(*values);
        // The manifest holds these until its rename, so the new record names them again; otherwise
        // a second interruption would leave bridges that no record explains.
        plan.record.bridges.insert(plan.record.bridges.end(), read.bridges.begin(),
                                   read.bridges.end());
      }
    }
    const std::vector<InternalRequirement> requirements =
        base == manifest.text ? requirements_now
                              : internal_requirements(manifest.dir, base_values, package_dirs);
    auto edits = requirement_edits(manifest.path, requirements, version);
    if (!edits) {
      return std::move(edits).error();
    }
    std::string final_text = apply_edits(base, *edits);
    // The version line is looked up after the requirement edits, since they can shift it. Both
    // changes land in one rename, so the root gets no bridge.
    if (i == 0) {
      auto line = find_version_line(final_text);
      if (!line) {
        return std::move(line).error();
      }
      plan.renames.push_back(
          {manifest.path, manifest.text, set_version(final_text, *line, version)});
      continue;
    }
    std::string before = manifest.text;
    // Asked of the text as the set finds it, not of the base: a member left at `>=0.3.0, <=0.4.0`
    // by an interrupted set to 0.4.0 already accepts 0.4.0 and goes straight to its final text,
    // after the root.
    if (now && !all_accept(requirements_now, version)) {
      std::vector<TextEdit> bridge_edits;
      for (Bridging &bridging : bridgings(requirements, *now, version)) {
        if (!manifest.relative.empty()) {
          plan.record.bridges.push_back({manifest.relative, bridging.requirement->version->key,
                                         bridging.edit.text, bridging.requirement->version->text});
        }
        bridge_edits.push_back(std::move(bridging.edit));
      }
      std::string bridge_text = apply_edits(base, bridge_edits);
      if (bridge_text != manifest.text) {
        bridged.push_back({manifest.path, manifest.text, bridge_text});
        before = std::move(bridge_text);
      }
    }
    if (final_text != before) {
      finals.push_back({manifest.path, std::move(before), std::move(final_text)});
    }
  }
  // With members A and B both bridged, the order is bridge A, bridge B, root, final A, final B.
  plan.renames.insert(plan.renames.begin(), bridged.begin(), bridged.end());
  plan.renames.insert(plan.renames.end(), finals.begin(), finals.end());
  return plan;
}

} // namespace ordel
