#include "release/manifest_replacement.h"

#include <algorithm>
#include <map>
#include <vector>

#include "sys/file.h"
#include "sys/path.h"
#include "sys/signals.h"
#include "util/hex.h"

namespace ordel {

namespace {

// "Cargo.toml.ordel-version-{tag}-{16 digits}": the tag of the checkout,
// then sys::unique_file_name()'s digits.
constexpr std::string_view k_temporary_prefix = "Cargo.toml.ordel-version-";
constexpr std::size_t k_digits = k_hex_u64_size;

// A temporary file's name, of one of the checkouts `tags`.
bool is_temporary_name(std::string_view name, std::span<const std::string> tags) {
  if (!name.starts_with(k_temporary_prefix) ||
      name.size() != k_temporary_prefix.size() + 2 * k_digits + 1) {
    return false;
  }
  name.remove_prefix(k_temporary_prefix.size());
  const std::string_view name_tag = name.substr(0, k_digits);
  return name[k_digits] == '-' && is_hex(name.substr(k_digits + 1)) &&
         std::find(tags.begin(), tags.end(), name_tag) != tags.end();
}

std::string temporary_prefix(std::string_view tag) {
  std::string prefix(k_temporary_prefix);
  prefix += tag;
  prefix += '-';
  return prefix;
}

// A fresh temporary file holding `text` for the file `target`, where a
// rename can carry it onto `target`: beside it, or in the scratch
// directory when `scratch` is set and that lies on its file system.
// Flushed when `flush` is set, else only on its way to the disk.
TaskResult<std::string> write_temporary(const ReplacementFiles &files, const std::string &target,
                                        std::string_view text, bool scratch, bool flush) {
  const std::string name = sys::unique_file_name(temporary_prefix(files.tag));
  const std::string dir = sys::parent_or_dot(target);
  const std::string temporary = scratch && sys::same_file_system(files.scratch, dir)
                                    ? sys::join_path(files.scratch, name)
                                    : sys::sibling_path(target, name);
  auto written = flush ? sys::write_new_file(temporary, text, target)
                       : sys::write_new_file_unflushed(temporary, text, target);
  if (!written) {
    return TaskError{"write " + temporary + ": " + written.error().text};
  }
  return temporary;
}

void remove_all(std::span<const std::string> files) {
  for (const std::string &file : files) {
    static_cast<void>(sys::remove_file(file));
  }
}

std::vector<std::string> parents_of(std::span<const std::string> files) {
  std::vector<std::string> dirs;
  dirs.reserve(files.size());
  for (const std::string &file : files) {
    dirs.push_back(sys::parent_or_dot(file));
  }
  return dirs;
}

// Whether the file `target` holds `text`.
bool holds(const std::string &target, std::string_view text) {
  const auto now = sys::read_file(target);
  return now && *now == text;
}

// Puts the temporary file onto `target` unless `target` no longer holds
// `old_text`; false when it did not. Where the two can be swapped in one
// step, what the swap displaced is checked too and swapped back when it
// had changed, so that no edit saved before the swap is lost; elsewhere the
// check comes right before the rename.
Result<bool, sys::ReplaceError> place(const std::string &temporary, const std::string &target,
                                      std::string_view old_text) {
  if (!holds(target, old_text)) {
    return false;
  }
  auto swapped = sys::exchange_files(temporary, target);
  if (!swapped) {
    return std::move(swapped).error();
  }
  if (!*swapped) {
    if (auto renamed = sys::rename_file(temporary, target); !renamed) {
      return std::move(renamed).error();
    }
    return true;
  }
  if (!holds(temporary, old_text)) {
    // The edited file goes back, by a plain rename should the swap fail.
    if (auto back = sys::exchange_files(temporary, target); !back || !*back) {
      static_cast<void>(sys::rename_file(temporary, target));
    }
    return false;
  }
  static_cast<void>(sys::remove_file(temporary));
  return true;
}

// Puts `text` in place of `target`, in a rename of its own from beside it,
// so that it needs nothing of the scratch directory.
TaskResult<> put_back(const ReplacementFiles &files, const std::string &target,
                      std::string_view text) {
  auto temporary = write_temporary(files, target, text, false, true);
  if (!temporary) {
    return std::move(temporary).error();
  }
  if (auto replaced = sys::replace_file(*temporary, target); !replaced) {
    static_cast<void>(sys::remove_file(*temporary));
    return TaskError{replaced.error().cause.text};
  }
  return {};
}

// The files a set renames, written in full and flushed.
struct Prepared {
  std::vector<std::string> targets;
  std::vector<std::string> temporaries;
  std::string record_temporary;
};

TaskResult<Prepared> prepare(const ReplacementFiles &files, std::string_view record_text,
                             std::span<const ManifestRename> renames) {
  Prepared prepared;
  // A link stays: the rename goes onto the file at the end of its chain.
  std::map<std::string, std::string> resolved;
  for (const ManifestRename &rename : renames) {
    auto [at, added] = resolved.try_emplace(rename.path);
    if (added) {
      auto target = sys::resolve_links(rename.path);
      if (!target) {
        remove_all(prepared.temporaries);
        return TaskError{"replace " + rename.path + ": " + target.error().text};
      }
      at->second = std::move(*target);
    }
    auto temporary = write_temporary(files, at->second, rename.new_text, true, false);
    if (!temporary) {
      remove_all(prepared.temporaries);
      return std::move(temporary).error();
    }
    prepared.targets.push_back(at->second);
    prepared.temporaries.push_back(std::move(*temporary));
  }
  auto record = write_temporary(files, files.record, record_text, true, false);
  if (!record) {
    remove_all(prepared.temporaries);
    return std::move(record).error();
  }
  prepared.temporaries.push_back(*record);
  if (auto flushed = sys::flush_files(prepared.temporaries); !flushed) {
    remove_all(prepared.temporaries);
    return TaskError{"write " + files.scratch + ": " + flushed.error().text};
  }
  // Their entries too, so that no rename can outlast what it carries.
  sys::flush_directories(parents_of(prepared.temporaries));
  prepared.temporaries.pop_back();
  prepared.record_temporary = std::move(*record);
  return prepared;
}

// Undoes the first `made` renames, the last first, adding to `message` a
// line for each that it could not or would not undo; false when it stopped
// at a manifest edited since its rename.
bool undo(const ReplacementFiles &files, const Prepared &prepared,
          std::span<const ManifestRename> renames, std::size_t made, std::string &message) {
  for (std::size_t done = made; done-- > 0;) {
    const std::string &target = prepared.targets[done];
    // An edit saved since the rename is kept, and so is every rename
    // before it, which cargo resolves as it resolves any moment of a set.
    if (!holds(target, renames[done].new_text)) {
      message += "\n" + renames[done].path +
                 " changed after the set had replaced it; it and the manifests replaced "
                 "before it were left as they are";
      return false;
    }
    if (auto restored = put_back(files, target, renames[done].old_text); !restored) {
      message += "\nrestore " + renames[done].path + ": " + restored.error().message;
    }
  }
  return true;
}

} // namespace

TaskResult<> replace_manifests(const ReplacementFiles &files, std::string_view record_text,
                               const std::optional<std::string> &previous_record,
                               std::span<const ManifestRename> renames) {
  auto prepared = prepare(files, record_text, renames);
  if (!prepared) {
    return std::move(prepared).error();
  }
  // From the record's rename to its removal, a request to end waits.
  const sys::DeferredEndRequests deferred;
  if (auto recorded = sys::replace_file(prepared->record_temporary, files.record); !recorded) {
    remove_all(prepared->temporaries);
    static_cast<void>(sys::remove_file(prepared->record_temporary));
    return TaskError{"write " + files.record + ": " + recorded.error().cause.text};
  }
  for (std::size_t i = 0; i < renames.size(); ++i) {
    const std::string &temporary = prepared->temporaries[i];
    auto placed = place(temporary, prepared->targets[i], renames[i].old_text);
    if (placed && *placed) {
      continue;
    }
    const bool changed = placed.ok();
    std::string message;
    if (changed) {
      message = renames[i].path + " changed while the version was being set";
    } else {
      message = "replace " + renames[i].path + ": ";
      if (!sys::path_exists(temporary)) {
        message += temporary + ": ";
      }
      message += placed.error().cause.text;
    }
    remove_all(std::span(prepared->temporaries).subspan(i));
    std::string undone;
    if (undo(files, *prepared, renames, i, undone)) {
      if (!previous_record || !put_back(files, files.record, *previous_record)) {
        static_cast<void>(sys::remove_file(files.record));
      }
      if (changed && undone.empty()) {
        message += "; nothing was changed";
      }
    }
    return TaskError{message + undone};
  }
  // The new entries made durable after all the renames, together, before
  // the record goes.
  sys::flush_directories(parents_of(prepared->targets));
  static_cast<void>(sys::remove_file(files.record));
  return {};
}

void remove_left_temporaries(std::span<const std::string> dirs, std::span<const std::string> tags) {
  for (const std::string &dir : dirs) {
    auto names = sys::regular_files_in(dir);
    if (!names) {
      continue;
    }
    for (const std::string &name : *names) {
      if (is_temporary_name(name, tags)) {
        static_cast<void>(sys::remove_file(sys::join_path(dir, name)));
      }
    }
  }
}

} // namespace ordel
