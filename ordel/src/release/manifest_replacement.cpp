#include "release/manifest_replacement.h"

#include <vector>

#include "release/manifest_journal.h"
#include "sys/file.h"
#include "sys/path.h"
#include "util/hex.h"

namespace ordel {

namespace {

constexpr std::string_view k_temporary_prefix = "Cargo.toml.ordel-version-";
// sys::unique_file_name() ends each name with as many hexadecimal digits.
constexpr std::size_t k_temporary_digits = 16;

bool is_temporary_name(std::string_view name) {
  if (!name.starts_with(k_temporary_prefix) ||
      name.size() != k_temporary_prefix.size() + k_temporary_digits) {
    return false;
  }
  for (const char c : name.substr(k_temporary_prefix.size())) {
    if (hex_value(c) < 0) {
      return false;
    }
  }
  return true;
}

// A fresh temporary file holding `text` for the file `target`, where a
// rename can carry it onto `target`; flushed when `flush` is set, else only
// on its way to the disk.
TaskResult<std::string> write_temporary(const std::string &scratch, const std::string &target,
                                        std::string_view text, bool flush) {
  const std::string name = sys::unique_file_name(k_temporary_prefix);
  const std::string dir = sys::parent_or_dot(target);
  const std::string temporary = sys::same_file_system(scratch, dir)
                                    ? sys::join_path(scratch, name)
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

// Puts the old text back in place of a manifest already replaced.
TaskResult<> restore(const std::string &scratch, const std::string &target,
                     const ManifestChange &change) {
  auto temporary = write_temporary(scratch, target, change.old_text, true);
  if (!temporary) {
    return std::move(temporary).error();
  }
  if (auto replaced = sys::replace_file(*temporary, target); !replaced) {
    static_cast<void>(sys::remove_file(*temporary));
    return TaskError{replaced.error().cause.text};
  }
  return {};
}

// The journal of a run whose temporary files are all written: flushed,
// with the directory entries of the files it names, before any rename.
TaskResult<> write_journal(const std::string &journal, const Journal &record,
                           std::span<const std::string> temporaries) {
  std::vector<std::string> dirs = parents_of(temporaries);
  if (auto flushed = sys::flush_files(temporaries); !flushed) {
    return TaskError{"write " + sys::parent_or_dot(journal) + ": " + flushed.error().text};
  }
  if (auto written = sys::write_replacement(journal, journal_text(record), journal); !written) {
    return TaskError{"write " + journal + ": " + written.error().text};
  }
  dirs.push_back(sys::parent_or_dot(journal));
  sys::flush_directories(dirs);
  return {};
}

} // namespace

TaskResult<> replace_manifests(const std::string &scratch, const std::string &journal,
                               const std::string &version,
                               std::span<const ManifestChange> changes) {
  // A link stays: the rename goes onto the file at the end of its chain.
  Journal record{version, {}};
  record.renames.reserve(changes.size());
  std::vector<std::string> temporaries;
  temporaries.reserve(changes.size());
  for (const ManifestChange &change : changes) {
    auto target = sys::resolve_links(change.path);
    if (!target) {
      remove_all(temporaries);
      return TaskError{"replace " + change.path + ": " + target.error().text};
    }
    auto temporary = write_temporary(scratch, *target, change.new_text, false);
    if (!temporary) {
      remove_all(temporaries);
      return std::move(temporary).error();
    }
    temporaries.push_back(*temporary);
    record.renames.push_back({std::move(*temporary), std::move(*target)});
  }
  if (auto recorded = write_journal(journal, record, temporaries); !recorded) {
    remove_all(temporaries);
    static_cast<void>(sys::remove_file(journal));
    return recorded;
  }
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const JournalRename &rename = record.renames[i];
    auto replaced = sys::rename_file(rename.temporary, rename.target);
    if (replaced) {
      continue;
    }
    std::string message = "replace " + changes[i].path + ": ";
    if (!sys::path_exists(rename.temporary)) {
      message += rename.temporary + ": ";
    }
    message += replaced.error().cause.text;
    remove_all(std::span(temporaries).subspan(i));
    for (std::size_t done = 0; done < i; ++done) {
      if (auto restored = restore(scratch, record.renames[done].target, changes[done]); !restored) {
        message += "\nrestore " + changes[done].path + ": " + restored.error().message;
      }
    }
    // Its temporary files are gone: nothing is left for a next run to do.
    static_cast<void>(sys::remove_file(journal));
    return TaskError{std::move(message)};
  }
  // The new entries made durable after all the renames, together, before
  // the journal goes.
  std::vector<std::string> targets;
  targets.reserve(record.renames.size());
  for (const JournalRename &rename : record.renames) {
    targets.push_back(rename.target);
  }
  sys::flush_directories(parents_of(targets));
  static_cast<void>(sys::remove_file(journal));
  return {};
}

std::optional<std::string> pending_version(const std::string &journal) {
  auto text = sys::read_file(journal);
  if (!text) {
    return std::nullopt;
  }
  std::optional<Journal> record = read_journal(*text);
  if (!record) {
    return std::nullopt;
  }
  return std::move(record->version);
}

TaskResult<> finish_replacement(const std::string &journal) {
  if (!sys::path_exists(journal)) {
    return {};
  }
  auto text = sys::read_file(journal);
  if (!text) {
    return TaskError{"read " + journal + ": " + text.error().text};
  }
  // A journal cut short was being written when its run was killed, before
  // any rename; its temporary files are left files (remove_left_temporaries).
  if (const std::optional<Journal> record = read_journal(*text)) {
    // A temporary file that is gone was renamed already.
    std::vector<std::string> targets;
    for (const JournalRename &rename : record->renames) {
      if (!sys::path_exists(rename.temporary)) {
        continue;
      }
      if (auto replaced = sys::rename_file(rename.temporary, rename.target); !replaced) {
        return TaskError{"replace " + rename.target + ": " + replaced.error().cause.text};
      }
      targets.push_back(rename.target);
    }
    sys::flush_directories(parents_of(targets));
  }
  if (auto removed = sys::remove_file(journal); !removed) {
    return TaskError{"remove " + journal + ": " + removed.error().text};
  }
  return {};
}

void remove_left_temporaries(std::span<const std::string> dirs) {
  for (const std::string &dir : dirs) {
    auto names = sys::regular_files_in(dir);
    if (!names) {
      continue;
    }
    for (const std::string &name : *names) {
      if (is_temporary_name(name)) {
        static_cast<void>(sys::remove_file(sys::join_path(dir, name)));
      }
    }
  }
}

} // namespace ordel
