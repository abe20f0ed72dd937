#include "release/version.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "cargo.h"
#include "release/manifest_journal.h"
#include "release/manifest_replacement.h"
#include "release/manifest_version.h"
#include "release/set_plan.h"
#include "release/workspace_members.h"
#include "sys/console.h"
#include "sys/file.h"
#include "sys/file_lock.h"
#include "sys/path.h"

namespace ordel {

namespace {

// The workspace `root` and the files that the version command keeps for it.
struct Workspace {
  explicit Workspace(std::string root_dir)
      : root(std::move(root_dir)), manifest(sys::join_path(root, "Cargo.toml")),
        scratch(sys::join_path(root, "target")),
        lock(sys::join_path(scratch, "ordel-version.lock")),
        resolved_root(sys::canonical_path(root).value_or(root)), tag(checkout_tag(resolved_root)),
        journal(sys::join_path(scratch, "ordel-version-" + tag + ".pending")) {}

  std::string root;
  std::string manifest;
  std::string scratch;
  std::string lock;
  // The root with its links resolved, which names the checkout.
  std::string resolved_root;
  std::string tag;
  // The journal of this checkout's sets, in a `target` that other
  // checkouts may share.
  std::string journal;
};

// Whether `target` is this checkout's own directory rather than a link that
// other checkouts may share: a journal of another root in it then came
// with a copy or a move of this checkout, and is this checkout's.
bool own_scratch(const Workspace &workspace) {
  const auto resolved = sys::resolve_links(workspace.scratch);
  return resolved && *resolved == workspace.scratch;
}

// The journals of other roots in the scratch directory.
std::vector<std::string> other_journals(const Workspace &workspace) {
  std::vector<std::string> found;
  auto names = sys::regular_files_in(workspace.scratch);
  if (!names) {
    return found;
  }
  constexpr std::string_view k_prefix = "ordel-version-";
  constexpr std::string_view k_suffix = ".pending";
  for (const std::string &name : *names) {
    const std::string path = sys::join_path(workspace.scratch, name);
    if (name.size() == k_prefix.size() + 16 + k_suffix.size() && name.starts_with(k_prefix) &&
        name.ends_with(k_suffix) && path != workspace.journal) {
      found.push_back(path);
    }
  }
  return found;
}

// A journal file, and whether it came with a copy or move of the checkout.
struct JournalFile {
  std::string path;
  std::string text;
  bool carried;
};

// This checkout's journal: its own, or the one journal of another root in
// its own `target`.
TaskResult<std::optional<JournalFile>> journal_file(const Workspace &workspace) {
  std::string path = workspace.journal;
  bool carried = false;
  if (!sys::path_exists(path)) {
    const std::vector<std::string> others =
        own_scratch(workspace) ? other_journals(workspace) : std::vector<std::string>();
    if (others.size() != 1) {
      return std::optional<JournalFile>();
    }
    path = others.front();
    carried = true;
  }
  auto text = sys::read_file(path);
  if (!text) {
    return TaskError{"read " + path + ": " + text.error().text};
  }
  return std::optional<JournalFile>(JournalFile{std::move(path), std::move(*text), carried});
}

TaskResult<> show_version(const Workspace &workspace, std::string_view manifest) {
  auto version = current_version(manifest);
  if (!version) {
    return std::move(version).error();
  }
  const auto file = journal_file(workspace);
  const std::optional<Journal> journal =
      file && *file ? read_journal((*file)->text) : std::optional<Journal>();
  if (journal && ((*file)->carried || journal->root == workspace.resolved_root)) {
    sys::print(sys::Stream::err, "an interrupted `version set " + journal->version +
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
                                                    const Workspace &workspace, std::string text) {
  std::vector<SetManifest> manifests;
  manifests.push_back({workspace.manifest, members.root, "Cargo.toml", std::move(text)});
  const std::string cargo_root_manifest = sys::join_path(members.root, "Cargo.toml");
  for (const std::string &path : members.manifests) {
    if (path == cargo_root_manifest) {
      continue;
    }
    auto member_text = sys::read_text_file(path);
    if (!member_text) {
      return TaskError{"read " + path + ": " + member_text.error().text};
    }
    manifests.push_back({path, sys::parent_or_dot(path), relative_path(members.root, path),
                         std::move(*member_text)});
  }
  return manifests;
}

// The journal of an interrupted set of this checkout in `file`, checked
// against the manifests; one that is not is reported in a line and left
// unused.
std::optional<Journal> own_journal(const Workspace &workspace, const JournalFile &file,
                                   std::span<const SetManifest> manifests) {
  std::optional<Journal> journal = read_journal(file.text);
  std::optional<std::string> fault;
  if (!journal) {
    fault = "it is no whole record of a version set";
  } else {
    std::vector<std::string> relatives;
    for (const SetManifest &manifest : manifests) {
      relatives.push_back(manifest.relative);
    }
    fault =
        journal_fault(*journal, file.carried ? journal->root : workspace.resolved_root, relatives);
  }
  if (fault) {
    sys::print(sys::Stream::err,
               "ignoring " + file.path + ": " + *fault + "; nothing was renamed by it\n");
    return std::nullopt;
  }
  return journal;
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
  auto journal_found = journal_file(workspace);
  if (!journal_found) {
    return std::move(journal_found).error();
  }
  // Another set may have changed the manifest while this one waited.
  auto manifest = sys::read_text_file(workspace.manifest);
  if (!manifest) {
    return TaskError{"read " + workspace.manifest + ": " + manifest.error().text};
  }
  if (auto old_version = current_version(*manifest); !old_version) {
    return std::move(old_version).error();
  }
  // Nothing is written unless cargo names every manifest: the root's
  // version alone would leave its members' requirements behind.
  auto members = workspace_members(workspace.root);
  if (!members) {
    return std::move(members).error();
  }
  auto manifests = read_manifests(*members, workspace, std::move(*manifest));
  if (!manifests) {
    return std::move(manifests).error();
  }
  // A `target` that is the checkout's own holds no other checkout's files.
  const bool own_target = own_scratch(workspace);
  std::vector<std::string> any_dirs = manifest_dirs(*manifests);
  std::vector<std::string> own_dirs;
  (own_target ? any_dirs : own_dirs).push_back(workspace.scratch);
  remove_left_temporaries(own_dirs, any_dirs, workspace.tag);
  const std::optional<Journal> journal =
      *journal_found ? own_journal(workspace, **journal_found, *manifests) : std::nullopt;
  // What a killed set left is taken on from where that set was taking it.
  auto plan =
      plan_set(*manifests, *version, workspace.resolved_root, journal ? &*journal : nullptr);
  if (!plan) {
    return std::move(plan).error();
  }
  const ReplacementFiles files{workspace.scratch, workspace.journal, workspace.tag};
  const std::optional<std::string> previous =
      journal ? std::optional<std::string>(journal_text(*journal)) : std::nullopt;
  if (auto replaced =
          replace_manifests(files, journal_text(plan->journal), previous, plan->renames);
      !replaced) {
    return replaced;
  }
  if (own_target) {
    for (const std::string &carried : other_journals(workspace)) {
      static_cast<void>(sys::remove_file(carried));
    }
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
