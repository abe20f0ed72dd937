#include "release/version.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "cargo.h"
#include "release/manifest_replacement.h"
#include "release/manifest_version.h"
#include "release/set_plan.h"
#include "release/set_record.h"
#include "release/workspace_members.h"
#include "sys/console.h"
#include "sys/file.h"
#include "sys/file_lock.h"
#include "sys/path.h"

namespace ordel {

namespace {

// The checkout that the command works on, named from one root: `root` as
// the task runner knows it, for messages and cargo's working directory, and
// the same directory with its links resolved, which names the checkout in
// its record and is the base of every manifest's relative path.
struct Workspace {
  explicit Workspace(std::string root_dir)
      : root(std::move(root_dir)), manifest(sys::join_path(root, "Cargo.toml")),
        scratch(sys::join_path(root, "target")),
        lock(sys::join_path(scratch, "ordel-version.lock")),
        resolved_root(sys::canonical_path(root).value_or(root)), tag(checkout_tag(resolved_root)),
        record(sys::join_path(scratch, record_name(tag))) {}

  std::string root;
  std::string manifest;
  std::string scratch;
  std::string lock;
  std::string resolved_root;
  std::string tag;
  // The record of this checkout's sets, in a `target` that other
  // checkouts may share.
  std::string record;
};

// This checkout's record in `target`, where it lies and the tag it carries.
struct TakenRecord {
  std::string path;
  std::string tag;
  OwnRecord own;
};

TaskResult<std::optional<TakenRecord>> find_record(const Workspace &workspace) {
  std::vector<RecordFile> files;
  if (sys::path_exists(workspace.record)) {
    auto text = sys::read_file(workspace.record);
    if (!text) {
      return TaskError{"read " + workspace.record + ": " + text.error().text};
    }
    files.push_back({record_name(workspace.tag), std::move(*text)});
  }
  if (auto names = sys::regular_files_in(workspace.scratch); names) {
    for (std::string &name : *names) {
      if (const auto tag = record_tag(name); tag && *tag != workspace.tag) {
        if (auto text = sys::read_file(sys::join_path(workspace.scratch, name)); text) {
          files.push_back({std::move(name), std::move(*text)});
        }
      }
    }
  }
  // Another checkout's record when its `target` is this very directory.
  const auto shares_target = [&workspace](const std::string &other_root) {
    return sys::same_file(sys::join_path(other_root, "target"), workspace.scratch);
  };
  std::optional<OwnRecord> own =
      own_record(files, workspace.resolved_root, workspace.tag, shares_target);
  if (!own) {
    return std::optional<TakenRecord>();
  }
  const std::string &name = files[own->file].name;
  return std::optional<TakenRecord>(
      TakenRecord{sys::join_path(workspace.scratch, name), *record_tag(name), std::move(*own)});
}

TaskResult<> show_version(const Workspace &workspace, std::string_view manifest) {
  auto version = current_version(manifest);
  if (!version) {
    return std::move(version).error();
  }
  // Said for the record that the next set takes on, and for no other.
  const auto found = find_record(workspace);
  if (found && *found && (*found)->own.record) {
    sys::print(sys::Stream::err, "an interrupted `version set " +
                                     escaped((*found)->own.record->version) +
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

// `path` from the directory `root`, "/" between its components; empty when
// it does not lie below `root`.
std::string relative_path(std::string_view root, std::string_view path) {
  if (path.size() <= root.size() || !path.starts_with(root)) {
    return {};
  }
  std::string relative(path.substr(root.size()));
  if (sys::k_native_path_style == sys::PathStyle::windows) {
    std::replace(relative.begin(), relative.end(), '\\', '/');
  }
  if (!root.ends_with('/') && !root.ends_with('\\')) {
    if (relative.front() != '/') {
      return {};
    }
    relative.erase(0, 1);
  }
  return relative;
}

// Every manifest of the workspace as it is now, the root's first.
TaskResult<std::vector<SetManifest>> read_manifests(const WorkspaceMembers &members,
                                                    const Workspace &workspace) {
  std::vector<SetManifest> manifests;
  auto root_text = sys::read_text_file(workspace.manifest);
  if (!root_text) {
    return TaskError{"read " + workspace.manifest + ": " + root_text.error().text};
  }
  manifests.push_back(
      {workspace.manifest, workspace.resolved_root, "Cargo.toml", std::move(*root_text)});
  const std::string cargo_root_manifest = sys::join_path(members.root, "Cargo.toml");
  for (const std::string &path : members.manifests) {
    if (path == cargo_root_manifest) {
      continue;
    }
    auto member_text = sys::read_text_file(path);
    if (!member_text) {
      return TaskError{"read " + path + ": " + member_text.error().text};
    }
    manifests.push_back({path, sys::parent_or_dot(path),
                         relative_path(workspace.resolved_root, path), std::move(*member_text)});
  }
  return manifests;
}

TaskResult<> update_lock_file(const std::string &root) {
  // Offline first, so that nothing is fetched when the lock file only needs
  // the workspace's own packages renumbered.
  if (!cargo_update(root, true)) {
    return cargo_update(root, false);
  }
  return {};
}

// The directories beside the manifests and the files they lead to, where
// temporary manifests lie when `target` is on another file system.
std::vector<std::string> manifest_dirs(std::span<const SetManifest> manifests) {
  std::vector<std::string> dirs;
  for (const SetManifest &manifest : manifests) {
    dirs.push_back(sys::parent_or_dot(manifest.path));
    if (auto target = sys::resolve_links(manifest.path); target && *target != manifest.path) {
      dirs.push_back(sys::parent_or_dot(*target));
    }
  }
  return dirs;
}

TaskResult<> set_workspace_version(const Workspace &workspace, std::string_view first_read,
                                   const std::string &value) {
  // The refusals that need nothing but the text read first.
  if (auto old_version = current_version(first_read); !old_version) {
    return std::move(old_version).error();
  }
  auto version = parse_version_value(value);
  if (!version) {
    return std::move(version).error();
  }
  if (auto made = sys::create_directories(workspace.scratch); !made) {
    return TaskError{"create " + workspace.scratch + ": " + made.error().text};
  }
  // One set at a time, from reading the manifests until cargo has brought
  // the lock file in line with them.
  auto lock = sys::FileLock::acquire(workspace.root, workspace.lock);
  if (!lock) {
    return TaskError{"lock " + sys::FileLock::locked_path(workspace.root, workspace.lock) + ": " +
                     lock.error().text};
  }
  auto found = find_record(workspace);
  if (!found) {
    return std::move(found).error();
  }
  // Nothing is written unless cargo names every manifest: the root's
  // version alone would leave its members' requirements behind.
  auto members = workspace_members(workspace.root);
  if (!members) {
    return std::move(members).error();
  }
  // Read after cargo's run, so that the plan holds every edit saved before
  // it; one saved later stops the set at its manifest's rename.
  auto manifests = read_manifests(*members, workspace);
  if (!manifests) {
    return std::move(manifests).error();
  }
  if (auto old_version = current_version(manifests->front().text); !old_version) {
    return std::move(old_version).error();
  }
  // The temporary files of this checkout's killed sets, and of the one
  // whose record came with a copy or a move of it.
  std::vector<std::string> tags{workspace.tag};
  if (*found && (*found)->own.record && (*found)->tag != workspace.tag) {
    tags.push_back((*found)->tag);
  }
  std::vector<std::string> dirs = manifest_dirs(*manifests);
  dirs.push_back(workspace.scratch);
  remove_left_temporaries(dirs, tags);
  const SetRecord *record = nullptr;
  if (*found) {
    const TakenRecord &taken = **found;
    if (taken.own.record) {
      record = &*taken.own.record;
    } else {
      sys::print(sys::Stream::err, "ignoring " + taken.path + ": " + taken.own.fault +
                                       "; nothing was renamed by it\n");
    }
  }
  auto plan = plan_set(*manifests, *version, workspace.resolved_root, record);
  if (!plan) {
    return std::move(plan).error();
  }
  const ReplacementFiles files{workspace.scratch, workspace.record, workspace.tag};
  // Put back should the renames be undone; a record carried with a copy or
  // a move lies under another name, and stays until this set has ended.
  const bool carried = record != nullptr && (*found)->tag != workspace.tag;
  const std::optional<std::string> previous = record != nullptr && !carried
                                                  ? std::optional<std::string>(record_text(*record))
                                                  : std::nullopt;
  if (auto replaced = replace_manifests(files, record_text(plan->record), previous, plan->renames);
      !replaced) {
    return replaced;
  }
  if (carried) {
    static_cast<void>(sys::remove_file((*found)->path));
  }
  if (auto updated = update_lock_file(workspace.root); !updated) {
    return updated;
  }
  sys::print(sys::Stream::out, "version: " + plan->old_version + " -> " + version->text() + "\n");
  return {};
}

} // namespace

TaskResult<> cargo_update(const std::string &root, bool offline) {
  constexpr auto args = std::to_array<std::string_view>({"update", "--workspace", "--offline"});
  return run_cargo(root, std::span(args).first(offline ? 3 : 2), "cargo update: ");
}

TaskResult<> version_command(const std::string &root, std::span<const std::string> args) {
  const Workspace workspace(root);
  auto manifest = sys::read_text_file(workspace.manifest);
  if (!manifest) {
    return TaskError{"read " + workspace.manifest + ": " + manifest.error().text};
  }
  if (args.empty()) {
    return show_version(workspace, *manifest);
  }
  if (args.size() == 2 && args[0] == "set") {
    return set_workspace_version(workspace, *manifest, args[1]);
  }
  return TaskError{"usage: cargo ordel version [set X.Y.Z[-pre]]"};
}

} // namespace ordel
