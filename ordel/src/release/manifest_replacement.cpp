#include "release/manifest_replacement.h"

#include <vector>

#include "sys/file.h"
#include "sys/path.h"

namespace ordel {

namespace {

constexpr std::string_view k_temporary_prefix = "Cargo.toml.ordel-version-";

// A fresh temporary file for `manifest` holding `text`, where a rename can
// carry it onto the manifest; flushed when `flush` is set, else only on its
// way to the disk.
TaskResult<std::string> write_temporary(const std::string &scratch, const std::string &manifest,
                                        std::string_view text, bool flush) {
  const std::string name = sys::unique_file_name(k_temporary_prefix);
  const std::string dir = sys::parent_or_dot(manifest);
  const std::string temporary = sys::same_file_system(scratch, dir)
                                    ? sys::join_path(scratch, name)
                                    : sys::sibling_path(manifest, name);
  auto written = flush ? sys::write_new_file(temporary, text, manifest)
                       : sys::write_new_file_unflushed(temporary, text, manifest);
  if (!written) {
    return TaskError{"write " + temporary + ": " + written.error().text};
  }
  return temporary;
}

void remove_all(std::span<const std::string> temporaries) {
  for (const std::string &temporary : temporaries) {
    static_cast<void>(sys::remove_file(temporary));
  }
}

// Puts the old text back in place of a manifest already replaced.
TaskResult<> restore(const std::string &scratch, const ManifestChange &change) {
  auto temporary = write_temporary(scratch, change.path, change.old_text, true);
  if (!temporary) {
    return std::move(temporary).error();
  }
  if (auto replaced = sys::replace_file(*temporary, change.path); !replaced) {
    static_cast<void>(sys::remove_file(*temporary));
    return TaskError{replaced.error().cause.text};
  }
  return {};
}

} // namespace

TaskResult<> replace_manifests(const std::string &scratch,
                               std::span<const ManifestChange> changes) {
  std::vector<std::string> temporaries;
  temporaries.reserve(changes.size());
  for (const ManifestChange &change : changes) {
    auto temporary = write_temporary(scratch, change.path, change.new_text, false);
    if (!temporary) {
      remove_all(temporaries);
      return std::move(temporary).error();
    }
    temporaries.push_back(std::move(*temporary));
  }
  // All flushed together, which costs far less than one by one.
  if (auto flushed = sys::flush_files(temporaries); !flushed) {
    remove_all(temporaries);
    return TaskError{"write " + scratch + ": " + flushed.error().text};
  }
  for (std::size_t i = 0; i < changes.size(); ++i) {
    auto replaced = sys::rename_file(temporaries[i], changes[i].path);
    if (replaced) {
      continue;
    }
    std::string message = "replace " + changes[i].path + ": ";
    if (!sys::path_exists(temporaries[i])) {
      message += temporaries[i] + ": ";
    }
    message += replaced.error().cause.text;
    remove_all(std::span(temporaries).subspan(i));
    for (std::size_t done = 0; done < i; ++done) {
      if (auto restored = restore(scratch, changes[done]); !restored) {
        message += "\nrestore " + changes[done].path + ": " + restored.error().message;
      }
    }
    return TaskError{std::move(message)};
  }
  // The new entries made durable after all the renames, together.
  std::vector<std::string> dirs;
  dirs.reserve(changes.size());
  for (const ManifestChange &change : changes) {
    dirs.push_back(sys::parent_or_dot(change.path));
  }
  sys::flush_directories(dirs);
  return {};
}

} // namespace ordel
