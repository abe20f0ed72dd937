#include "release/manifest_replacement.h"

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
constexpr std::size_t k_digits = 16;

bool is_hex(std::string_view text) {
  for (const char c : text) {
    if (hex_value(c) < 0) {
      return false;
    }
  }
  return true;
}

// A temporary file's name, of the checkout `tag` or, when it is empty, of
// any checkout.
bool is_temporary_name(std::string_view name, std::string_view tag) {
  if (!name.starts_with(k_temporary_prefix) ||
      name.size() != k_temporary_prefix.size() + 2 * k_digits + 1) {
    return false;
  }
  name.remove_prefix(k_temporary_prefix.size());
  const std::string_view name_tag = name.substr(0, k_digits);
  return is_hex(name_tag) && name[k_digits] == '-' && is_hex(name.substr(k_digits + 1)) &&
         (tag.empty() || name_tag == tag);
}

std::string temporary_prefix(std::string_view tag) {
  std::string prefix(k_temporary_prefix);
  prefix += tag;
  prefix += '-';
  return prefix;
}

// A fresh temporary file holding `text` for the file `target`, where a
// rename can carry it onto `target`; flushed when `flush` is set, else only
// on its way to the disk.
TaskResult<std::string> write_temporary(const ReplacementFiles &files, const std::string &target,
                                        std::string_view text, bool flush) {
  const std::string name = sys::unique_file_name(temporary_prefix(files.tag));
  const std::string dir = sys::parent_or_dot(target);
  const std::string temporary = sys::same_file_system(files.scratch, dir)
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

// Puts `text` in place of `target`, in a rename of its own.
TaskResult<> put_back(const ReplacementFiles &files, const std::string &target,
                      std::string_view text) {
  auto temporary = write_temporary(files, target, text, true);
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
  std::string journal_temporary;
};

TaskResult<Prepared> prepare(const ReplacementFiles &files, std::string_view journal_text,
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
    auto temporary = write_temporary(files, at->second, rename.new_text, false);
    if (!temporary) {
      remove_all(prepared.temporaries);
      return std::move(temporary).error();
    }
    prepared.targets.push_back(at->second);
    prepared.temporaries.push_back(std::move(*temporary));
  }
  auto journal = write_temporary(files, files.journal, journal_text, false);
  if (!journal) {
    remove_all(prepared.temporaries);
    return std::move(journal).error();
  }
  prepared.temporaries.push_back(*journal);
  if (auto flushed = sys::flush_files(prepared.temporaries); !flushed) {
    remove_all(prepared.temporaries);
    return TaskError{"write " + files.scratch + ": " + flushed.error().text};
  }
  prepared.temporaries.pop_back();
  prepared.journal_temporary = std::move(*journal);
  return prepared;
}

} // namespace

TaskResult<> replace_manifests(const ReplacementFiles &files, std::string_view journal_text,
                               const std::optional<std::string> &previous_journal,
                               std::span<const ManifestRename> renames) {
  auto prepared = prepare(files, journal_text, renames);
  if (!prepared) {
    return std::move(prepared).error();
  }
  // From the journal's rename to its removal, a request to end waits.
  const sys::DeferredEndRequests deferred;
  if (auto recorded = sys::replace_file(prepared->journal_temporary, files.journal); !recorded) {
    remove_all(prepared->temporaries);
    static_cast<void>(sys::remove_file(prepared->journal_temporary));
    return TaskError{"write " + files.journal + ": " + recorded.error().cause.text};
  }
  std::vector<std::string> dirs = parents_of(prepared->temporaries);
  dirs.push_back(files.scratch);
  sys::flush_directories(dirs);
  for (std::size_t i = 0; i < renames.size(); ++i) {
    const std::string &temporary = prepared->temporaries[i];
    auto replaced = sys::rename_file(temporary, prepared->targets[i]);
    if (replaced) {
      continue;
    }
    std::string message = "replace " + renames[i].path + ": ";
    if (!sys::path_exists(temporary)) {
      message += temporary + ": ";
    }
    message += replaced.error().cause.text;
    remove_all(std::span(prepared->temporaries).subspan(i));
    for (std::size_t done = i; done-- > 0;) {
      if (auto restored = put_back(files, prepared->targets[done], renames[done].old_text);
          !restored) {
        message += "\nrestore " + renames[done].path + ": " + restored.error().message;
      }
    }
    if (!previous_journal || !put_back(files, files.journal, *previous_journal)) {
      static_cast<void>(sys::remove_file(files.journal));
    }
    return TaskError{std::move(message)};
  }
  // The new entries made durable after all the renames, together, before
  // the journal goes.
  sys::flush_directories(parents_of(prepared->targets));
  static_cast<void>(sys::remove_file(files.journal));
  return {};
}

void remove_left_temporaries(std::span<const std::string> own_dirs,
                             std::span<const std::string> any_dirs, std::string_view tag) {
  const auto remove_in = [](const std::string &dir, std::string_view of_tag) {
    auto names = sys::regular_files_in(dir);
    if (!names) {
      return;
    }
    for (const std::string &name : *names) {
      if (is_temporary_name(name, of_tag)) {
        static_cast<void>(sys::remove_file(sys::join_path(dir, name)));
      }
    }
  };
  for (const std::string &dir : own_dirs) {
    remove_in(dir, tag);
  }
  for (const std::string &dir : any_dirs) {
    remove_in(dir, {});
  }
}

} // namespace ordel
