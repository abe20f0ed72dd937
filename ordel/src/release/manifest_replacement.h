// Replaces manifests by new texts in a given order, each rename atomic, so
// that a kill between two renames leaves texts that the journal names.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "task_error.h"

namespace ordel {

// One rename: the manifest, the text it holds before and the one after.
struct ManifestRename {
  std::string path;
  std::string old_text;
  std::string new_text;
};

// Where a set keeps its files: the scratch directory, the journal file in
// it, and the checkout's tag that the names of its temporary files carry.
struct ReplacementFiles {
  std::string scratch;
  std::string journal;
  std::string tag;
};

// Writes each new text to a temporary file of a unique name, created
// exclusively and given its manifest's owner and permission bits: in the
// scratch directory, or beside the manifest when they lie on different file
// systems. A manifest that is a symbolic link stays one: the file it leads
// to is replaced. Once every file and `journal_text` are written and
// flushed, the journal is renamed into place and the files onto their
// manifests in order, requests to end the program held back meanwhile
// (sys/signals.h); the journal is removed after the last rename. A failed
// write removes the files written before ("write {temporary}: {error}"); a
// failed rename undoes the renames made, the last first, puts back
// `previous_journal` (or removes the journal when there was none) and
// removes the files left ("replace {manifest}: {error}", with
// "{temporary}: " before the error when that file is gone, and a line
// "restore {manifest}: {error}" for each one that could not be put back).
TaskResult<> replace_manifests(const ReplacementFiles &files, std::string_view journal_text,
                               const std::optional<std::string> &previous_journal,
                               std::span<const ManifestRename> renames);

// Removes the temporary files that killed sets left: in `own_dirs`, those of
// the checkout `tag`; in `any_dirs`, those of every checkout. Only regular
// files whose names replace_manifests() gives go; failures are ignored.
void remove_left_temporaries(std::span<const std::string> own_dirs,
                             std::span<const std::string> any_dirs, std::string_view tag);

} // namespace ordel
