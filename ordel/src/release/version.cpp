#include "release/version.h"

#include <array>

#include "release/manifest_version.h"
#include "runner.h"
#include "sys/console.h"
#include "sys/file.h"
#include "sys/path.h"

namespace ordel {

namespace {

TaskResult<> show_version(std::string_view manifest) {
  auto version = current_version(manifest);
  if (!version) {
    return std::move(version).error();
  }
  sys::print(sys::Stream::out, *version + "\n");
  return {};
}

constexpr std::string_view k_temporary_name = "Cargo.toml.ordel-version";

// Replaces the manifest by a complete new file: written next to the build
// output, flushed, given the manifest's owner and permission bits, then
// renamed onto it, so the manifest is never seen half written.
TaskResult<> replace_manifest(const std::string &root, const std::string &manifest_path,
                              std::string_view text) {
  const std::string scratch = sys::join_path(root, "target");
  if (auto made = sys::create_directories(scratch); !made) {
    return TaskError{"create " + scratch + ": " + made.error().text};
  }
  const std::string temporary = sys::join_path(scratch, k_temporary_name);
  if (auto written = sys::write_replacement(temporary, text, manifest_path); !written) {
    return TaskError{"write " + temporary + ": " + written.error().text};
  }
  auto replaced = sys::replace_file(temporary, manifest_path);
  if (replaced) {
    return {};
  }
  if (!replaced.error().cross_device) {
    return TaskError{"replace " + manifest_path + ": " + replaced.error().error.text};
  }
  // `target` is on another file system (a link to a tmpfs or a cache
  // volume, say): the same file beside the manifest can be renamed onto it.
  const std::string beside = sys::join_path(root, k_temporary_name);
  if (auto written = sys::write_replacement(beside, text, manifest_path); !written) {
    return TaskError{"write " + beside + ": " + written.error().text};
  }
  if (auto moved = sys::replace_file(beside, manifest_path); !moved) {
    static_cast<void>(sys::remove_file(beside));
    return TaskError{"replace " + manifest_path + ": " + moved.error().error.text};
  }
  static_cast<void>(sys::remove_file(temporary));
  return {};
}

TaskResult<> set_workspace_version(const std::string &root, const std::string &manifest_path,
                                   std::string_view manifest, const std::string &version) {
  auto line = find_version_line(manifest);
  if (!line) {
    return std::move(line).error();
  }
  auto old_version = current_version(*line);
  if (!old_version) {
    return std::move(old_version).error();
  }
  auto text = set_version(manifest, *line, version);
  if (!text) {
    return std::move(text).error();
  }
  if (auto replaced = replace_manifest(root, manifest_path, *text); !replaced) {
    return replaced;
  }
  // Offline first, so that nothing is fetched when the lock file only needs
  // the workspace's own packages renumbered.
  if (!cargo_update(root, true)) {
    if (auto updated = cargo_update(root, false); !updated) {
      return updated;
    }
  }
  sys::print(sys::Stream::out, "version: " + *old_version + " -> " + version + "\n");
  return {};
}

} // namespace

TaskResult<> cargo_update(const std::string &root, bool offline) {
  constexpr std::array<std::string_view, 3> args{"update", "--workspace", "--offline"};
  return run_cargo(root, std::span(args).first(offline ? 3 : 2), "cargo update: ");
}

TaskResult<> version_command(const std::string &root, std::span<const std::string> args) {
  const std::string manifest_path = sys::join_path(root, "Cargo.toml");
  auto manifest = sys::read_text_file(manifest_path);
  if (!manifest) {
    return TaskError{"read " + manifest_path + ": " + manifest.error().text};
  }
  if (args.empty()) {
    return show_version(*manifest);
  }
  if (args.size() == 2 && args[0] == "set") {
    return set_workspace_version(root, manifest_path, *manifest, args[1]);
  }
  return TaskError{"usage: cargo ordel version [set X.Y.Z[-pre]]"};
}

} // namespace ordel
