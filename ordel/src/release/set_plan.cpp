#include "release/set_plan.h"

#include <algorithm>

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

const JournalManifest *journal_entry(const Journal *journal, std::string_view relative) {
  if (journal == nullptr || relative.empty()) {
    return nullptr;
  }
  for (const JournalManifest &entry : journal->manifests) {
    if (entry.path == relative) {
      return &entry;
    }
  }
  return nullptr;
}

// The directories, resolved, of the packages that take the workspace
// version; `set` views `dirs`.
struct PackageDirs {
  std::vector<std::string> dirs;
  StringViewSet set;
};

// A manifest with the text the set starts from and its values.
struct Based {
  std::string base;
  std::vector<TomlValue> values;
  // The values of the text it holds now, where that differs.
  std::vector<TomlValue> now;
};

std::string_view raw(std::string_view text, const TomlValue &value) {
  return text.substr(value.begin, value.end - value.begin);
}

// `text`, edited since the journal's set left `entry.texts[1]` (its bridge)
// there, with each requirement that reads as in the bridge given the one of
// the set's end.
std::string unbridged(const JournalManifest &entry, const SetManifest &manifest,
                      const std::vector<TomlValue> &values, const StringViewSet &package_dirs) {
  const auto bridge_values = scan_toml(entry.texts[1]);
  const auto final_values = scan_toml(entry.final_text);
  if (!bridge_values || !final_values) {
    return manifest.text;
  }
  const auto bridged = internal_requirements(manifest.dir, *bridge_values, package_dirs);
  const auto finals = internal_requirements(manifest.dir, *final_values, package_dirs);
  std::vector<TextEdit> edits;
  for (const InternalRequirement &now : internal_requirements(manifest.dir, values, package_dirs)) {
    for (std::size_t i = 0; i < bridged.size() && i < finals.size(); ++i) {
      const TomlValue &bridge = *bridged[i].version;
      if (bridge.key == now.version->key && bridge.key == finals[i].version->key &&
          raw(entry.texts[1], bridge) == raw(manifest.text, *now.version)) {
        edits.push_back({now.version->begin, now.version->end,
                         std::string(raw(entry.final_text, *finals[i].version))});
      }
    }
  }
  return apply_edits(manifest.text, edits);
}

// The base of every manifest (plan_set()), scanned.
TaskResult<std::vector<Based>> based(std::span<const SetManifest> manifests, const Journal *journal,
                                     PackageDirs &packages) {
  std::vector<Based> all;
  all.reserve(manifests.size());
  std::vector<const JournalManifest *> edited(manifests.size());
  for (std::size_t i = 0; i < manifests.size(); ++i) {
    const SetManifest &manifest = manifests[i];
    const JournalManifest *entry = journal_entry(journal, manifest.relative);
    Based one{manifest.text, {}, {}};
    if (entry != nullptr) {
      if (entry->final_text == manifest.text || std::find(entry->texts.begin(), entry->texts.end(),
                                                          manifest.text) != entry->texts.end()) {
        one.base = entry->final_text;
      } else if (entry->texts.size() > 1) {
        edited[i] = entry;
      }
    }
    auto values = scanned(manifest, one.base);
    if (!values) {
      return std::move(values).error();
    }
    one.values = std::move(*values);
    all.push_back(std::move(one));
  }
  packages.dirs.reserve(manifests.size());
  for (std::size_t i = 0; i < manifests.size(); ++i) {
    if (takes_workspace_version(all[i].values)) {
      packages.dirs.push_back(
          sys::resolve_lexically(sys::k_native_path_style, manifests[i].dir, "."));
      packages.set.insert(packages.dirs.back());
    }
  }
  for (std::size_t i = 0; i < manifests.size(); ++i) {
    if (edited[i] != nullptr) {
      all[i].base = unbridged(*edited[i], manifests[i], all[i].values, packages.set);
    }
    if (all[i].base != manifests[i].text) {
      all[i].now = std::move(all[i].values);
      auto values = scanned(manifests[i], all[i].base);
      if (!values) {
        return std::move(values).error();
      }
      all[i].values = std::move(*values);
    }
  }
  return all;
}

} // namespace

TaskResult<SetPlan> plan_set(std::span<const SetManifest> manifests, const Version &version,
                             const std::string &root, const Journal *journal) {
  PackageDirs packages;
  auto bases = based(manifests, journal, packages);
  if (!bases) {
    return std::move(bases).error();
  }
  const StringViewSet &package_dirs = packages.set;
  const SetManifest &root_manifest = manifests.front();
  auto old_version = current_version(bases->front().base);
  if (!old_version) {
    return std::move(old_version).error();
  }
  // The version the packages have now; none where the root holds no
  // version cargo reads, and then there is nothing to bridge from.
  const auto now_value = current_version(root_manifest.text);
  const std::optional<Version> now =
      now_value ? Version::parse(*now_value) : std::optional<Version>();

  SetPlan plan{std::move(*old_version), {}, {root, version.text(), {}}};
  std::vector<ManifestRename> bridges;
  std::vector<ManifestRename> finals;
  for (std::size_t i = 0; i < manifests.size(); ++i) {
    const SetManifest &manifest = manifests[i];
    const Based &values = (*bases)[i];
    const std::string &base = values.base;
    const std::vector<InternalRequirement> requirements =
        internal_requirements(manifest.dir, values.values, package_dirs);
    auto edits = requirement_edits(manifest.path, requirements, version);
    if (!edits) {
      return std::move(edits).error();
    }
    std::string final_text = apply_edits(base, *edits);
    JournalManifest entry{manifest.relative, {manifest.text}, {}};
    if (i == 0) {
      auto line = find_version_line(final_text);
      if (!line) {
        return std::move(line).error();
      }
      final_text = set_version(final_text, *line, version);
      plan.renames.push_back({manifest.path, manifest.text, final_text});
    } else {
      const std::string *before = &manifest.text;
      const bool accepts =
          manifest.text == base
              ? all_accept(requirements, version)
              : all_accept(internal_requirements(manifest.dir, values.now, package_dirs), version);
      if (now && !accepts) {
        std::string bridged = apply_edits(base, bridging_edits(requirements, *now, version));
        if (bridged != manifest.text) {
          bridges.push_back({manifest.path, manifest.text, bridged});
          entry.texts.push_back(std::move(bridged));
          before = &entry.texts.back();
        }
      }
      if (final_text != *before) {
        finals.push_back({manifest.path, *before, final_text});
      } else if (before == &manifest.text) {
        continue;
      }
    }
    if (!manifest.relative.empty()) {
      entry.final_text = std::move(final_text);
      plan.journal.manifests.push_back(std::move(entry));
    }
  }
  plan.renames.insert(plan.renames.begin(), bridges.begin(), bridges.end());
  plan.renames.insert(plan.renames.end(), finals.begin(), finals.end());
  return plan;
}

std::optional<std::string> journal_fault(const Journal &journal, std::string_view root,
                                         std::span<const std::string> relatives) {
  if (journal.root != root) {
    return "it is the record of the workspace at " + journal.root;
  }
  for (const JournalManifest &manifest : journal.manifests) {
    if (!is_plain_relative_path(manifest.path) ||
        std::find(relatives.begin(), relatives.end(), manifest.path) == relatives.end()) {
      return "it names " + manifest.path + ", which is no manifest of this workspace";
    }
  }
  return std::nullopt;
}

} // namespace ordel
