/*
 * Works out which workspace a directory belongs to and refuses to go on when the current directory
 * is in a different one. check_current_workspace() resolves both paths, then enclosing_workspace()
 * climbs from the current directory, putting each manifest it gets to declares_workspace().
 */
#include "workspace.h"

#include "release/manifest_toml.h"
#include "sys/file.h"
#include "sys/path.h"
#include "util/lines.h"
#include "util/whitespace.h"

namespace ordel {

std::string workspace_root(std::string_view package_dir) {
  return sys::parent_or_dot(package_dir);
}

bool declares_workspace(std::string_view manifest) {
  // A false held in the optional is a final answer; only an empty optional leads to the line scan
  // below.
  if (const std::optional<bool> defined = defines_workspace_table(manifest)) {
    return *defined;
  }
  // A text that the scan does not read: its lines, lest the check be lost.
  for (std::size_t pos = 0; pos < manifest.size();) {
    const Piece piece = piece_at(manifest, pos);
    pos += piece.whole.size();
    std::string_view line = trim_start(piece.line);
    if (line.starts_with("[workspace]")) {
      // 11 is the length of "[workspace]": "[workspace] # root" leaves "# root" and counts, while
      // "[workspace] x" does not.
      line = trim_start(line.substr(11));
      if (line.empty() || line.starts_with('#')) {
        return true;
      }
    }
  }
  return false;
}

std::optional<std::string>
enclosing_workspace(std::string_view dir,
                    FunctionRef<std::optional<std::string>(const std::string &)> manifest_at) {
  std::string at(dir);
  while (true) {
    const std::optional<std::string> manifest = manifest_at(at);
    if (manifest && declares_workspace(*manifest)) {
      return at;
    }
    std::string parent = sys::parent_or_dot(at);
    // Either result means there is nothing higher to try; without this exit the climb would repeat
    // forever.
    if (parent == "." || parent == at) {
      return std::nullopt;
    }
    at = std::move(parent);
  }
}

TaskResult<> check_current_workspace(const std::string &root) {
  const std::optional<std::string> here = sys::canonical_path(".");
  const std::optional<std::string> own = sys::canonical_path(root);
  if (!here || !own) {
    // Nothing to compare: the command meets the missing directory itself.
    return {};
  }
  const auto manifest_at = [](const std::string &dir) -> std::optional<std::string> {
    auto text = sys::read_file(sys::join_path(dir, "Cargo.toml"));
    return text ? std::optional<std::string>(std::move(*text)) : std::nullopt;
  };
  const std::optional<std::string> current = enclosing_workspace(*here, manifest_at);
  // Both paths descend from canonical ones, so comparing strings is enough even when a symbolic
  // link was used. Being in no workspace passes.
  if (current && *current != *own) {
    return TaskError{"this task runner belongs to the workspace at " + *own +
                     ", not to the one at " + *current + " around the current directory"};
  }
  return {};
}

} // namespace ordel
