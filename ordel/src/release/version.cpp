#include "release/version.h"

#include <array>
#include <optional>
#include <vector>

#include "cargo.h"
#include "child_failure.h"
#include "release/internal_requirements.h"
#include "release/manifest_replacement.h"
#include "release/manifest_toml.h"
#include "release/manifest_version.h"
#include "release/workspace_members.h"
#include "sys/console.h"
#include "sys/file.h"
#include "sys/file_lock.h"
#include "sys/path.h"
#include "util/string_set.h"

namespace ordel {

namespace {

// The scratch directory of the workspace `root`, and what a set keeps in it.
struct Scratch {
  explicit Scratch(const std::string &root)
      : dir(sys::join_path(root, "target")), lock(sys::join_path(dir, "ordel-version.lock")),
        journal(sys::join_path(dir, "ordel-version.pending")) {}

  std::string dir;
  std::string lock;
  std::string journal;
};

TaskResult<> show_version(const std::string &root, std::string_view manifest) {
  auto version = current_version(manifest);
  if (!version) {
    return std::move(version).error();
  }
  if (const auto pending = pending_version(Scratch(root).journal)) {
    sys::print(sys::Stream::err, "an interrupted `version set " + *pending +
                                     "` is unfinished: the next `cargo ordel version set` "
                                     "finishes it\n");
  }
  sys::print(sys::Stream::out, *version + "\n");
  return {};
}

// The workspace's members as cargo sees them: read by the cargo program,
// which runs the update after the set too, so that both see one workspace.
TaskResult<WorkspaceMembers> workspace_members(const std::string &root) {
  return read_cargo_metadata(cargo_program(), root, read_workspace_members);
}

// A manifest of the workspace with its TOML values.
struct Manifest {
  std::string path;
  std::string dir;
  std::string text;
  std::vector<TomlValue> values;
};

TaskResult<Manifest> scanned(std::string path, std::string dir, std::string text) {
  auto values = scan_toml(text);
  if (!values) {
    return TaskError{path + ": line " + std::to_string(values.error()) +
                     " is not TOML that ordel reads"};
  }
  return Manifest{std::move(path), std::move(dir), std::move(text), std::move(*values)};
}

// Every manifest of the workspace, the root's first.
TaskResult<std::vector<Manifest>> read_manifests(const WorkspaceMembers &members,
                                                 const std::string &manifest_path,
                                                 const std::string &text) {
  std::vector<Manifest> manifests;
  auto root_manifest = scanned(manifest_path, members.root, text);
  if (!root_manifest) {
    return std::move(root_manifest).error();
  }
  manifests.push_back(std::move(*root_manifest));
  const std::string cargo_root_manifest = sys::join_path(members.root, "Cargo.toml");
  for (const std::string &path : members.manifests) {
    if (path == cargo_root_manifest) {
      continue;
    }
    auto member_text = sys::read_text_file(path);
    if (!member_text) {
      return TaskError{"read " + path + ": " + member_text.error().text};
    }
    auto member = scanned(path, sys::parent_or_dot(path), std::move(*member_text));
    if (!member) {
      return std::move(member).error();
    }
    manifests.push_back(std::move(*member));
  }
  return manifests;
}

// The new texts, in which the internal requirements follow `version` (and
// the root's version line holds it), of the manifests that change: the
// root's last, so that the version shown stays the old one until every
// member has the new.
TaskResult<std::vector<ManifestChange>> workspace_changes(std::vector<Manifest> manifests,
                                                          const VersionValue &version) {
  // The directories of the packages that take the workspace version.
  std::vector<std::string> dirs;
  dirs.reserve(manifests.size());
  StringViewSet package_dirs(manifests.size());
  for (const Manifest &manifest : manifests) {
    if (takes_workspace_version(manifest.values)) {
      dirs.push_back(sys::resolve_lexically(sys::k_native_path_style, manifest.dir, "."));
      package_dirs.insert(dirs.back());
    }
  }

  std::vector<ManifestChange> changes;
  std::optional<ManifestChange> root_change;
  for (Manifest &manifest : manifests) {
    auto edits = requirement_edits(manifest.path, manifest.dir, manifest.values, package_dirs,
                                   version.text());
    if (!edits) {
      return std::move(edits).error();
    }
    std::string new_text = apply_edits(manifest.text, *edits);
    if (!root_change) {
      auto line = find_version_line(new_text);
      if (!line) {
        return std::move(line).error();
      }
      new_text = set_version(new_text, *line, version);
      root_change =
          ManifestChange{std::move(manifest.path), std::move(manifest.text), std::move(new_text)};
      continue;
    }
    if (edits->empty()) {
      continue;
    }
    changes.push_back({std::move(manifest.path), std::move(manifest.text), std::move(new_text)});
  }
  changes.push_back(std::move(*root_change));
  return changes;
}

TaskResult<> update_lock_file(const std::string &root) {
  // Offline first, so that nothing is fetched when the lock file only needs
  // the workspace's own packages renumbered.
  if (!cargo_update(root, true)) {
    return cargo_update(root, false);
  }
  return {};
}

// The directories where temporary manifests of killed runs may lie: the
// scratch directory and those of the manifests and the files they lead to.
std::vector<std::string> temporary_dirs(const std::string &scratch,
                                        const std::string &manifest_path,
                                        const WorkspaceMembers &members) {
  std::vector<std::string> dirs{scratch};
  const auto add = [&dirs](const std::string &manifest) {
    dirs.push_back(sys::parent_or_dot(manifest));
    if (auto target = sys::resolve_links(manifest); target && *target != manifest) {
      dirs.push_back(sys::parent_or_dot(*target));
    }
  };
  add(manifest_path);
  for (const std::string &manifest : members.manifests) {
    add(manifest);
  }
  return dirs;
}

TaskResult<> set_workspace_version(const std::string &root, const std::string &manifest_path,
                                   std::string_view first_read, const std::string &value) {
  // The refusals that need nothing but the text read first.
  if (auto old_version = current_version(first_read); !old_version) {
    return std::move(old_version).error();
  }
  auto version = VersionValue::parse(value);
  if (!version) {
    return std::move(version).error();
  }
  const Scratch scratch(root);
  if (auto made = sys::create_directories(scratch.dir); !made) {
    return TaskError{"create " + scratch.dir + ": " + made.error().text};
  }
  // One set at a time, from reading the manifests until cargo has brought
  // the lock file in line with them.
  auto lock = sys::FileLock::acquire(root, scratch.lock);
  if (!lock) {
    return TaskError{"lock " + sys::FileLock::locked_path(root, scratch.lock) + ": " +
                     lock.error().text};
  }
  // A set that was killed between its renames is finished first, before
  // its temporary files could be taken for left ones.
  if (auto finished = finish_replacement(scratch.journal); !finished) {
    return finished;
  }
  // Another set may have changed the manifest while this one waited.
  auto manifest = sys::read_text_file(manifest_path);
  if (!manifest) {
    return TaskError{"read " + manifest_path + ": " + manifest.error().text};
  }
  auto old_version = current_version(*manifest);
  if (!old_version) {
    return std::move(old_version).error();
  }
  // Nothing is written unless cargo names every manifest: the root's
  // version alone would leave its members' requirements behind.
  auto members = workspace_members(root);
  if (!members) {
    return std::move(members).error();
  }
  remove_left_temporaries(temporary_dirs(scratch.dir, manifest_path, *members));
  auto manifests = read_manifests(*members, manifest_path, *manifest);
  if (!manifests) {
    return std::move(manifests).error();
  }
  auto changes = workspace_changes(std::move(*manifests), *version);
  if (!changes) {
    return std::move(changes).error();
  }
  if (auto replaced = replace_manifests(scratch.dir, scratch.journal, version->text(), *changes);
      !replaced) {
    return replaced;
  }
  if (auto updated = update_lock_file(root); !updated) {
    return updated;
  }
  sys::print(sys::Stream::out, "version: " + *old_version + " -> " + version->text() + "\n");
  return {};
}

} // namespace

TaskResult<> cargo_update(const std::string &root, bool offline) {
  constexpr auto args = std::to_array<std::string_view>({"update", "--workspace", "--offline"});
  return run_cargo(root, std::span(args).first(offline ? 3 : 2), "cargo update: ");
}

TaskResult<> version_command(const std::string &root, std::span<const std::string> args) {
  const std::string manifest_path = sys::join_path(root, "Cargo.toml");
  auto manifest = sys::read_text_file(manifest_path);
  if (!manifest) {
    return TaskError{"read " + manifest_path + ": " + manifest.error().text};
  }
  if (args.empty()) {
    return show_version(root, *manifest);
  }
  if (args.size() == 2 && args[0] == "set") {
    return set_workspace_version(root, manifest_path, *manifest, args[1]);
  }
  return TaskError{"usage: cargo ordel version [set X.Y.Z[-pre]]"};
}

} // namespace ordel
