// Replaces several manifests by new texts, all of them or none, in a way
// that the next run finishes when a run is killed halfway.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "task_error.h"

namespace ordel {

struct ManifestChange {
  std::string path;
  std::string old_text;
  std::string new_text;
};

// Writes each new text to a temporary file of a unique name, created
// exclusively and given its manifest's owner and permission bits: in
// `scratch`, or beside the manifest when they lie on different file
// systems. A manifest that is a symbolic link stays one: the file it leads
// to is replaced. Once every file is written and flushed, the journal file
// `journal` records the renames (with `version`, for messages) and is
// flushed, and the files are renamed onto the manifests in order; the
// journal is removed after the last rename. A failed write removes the
// files written before ("write {temporary}: {error}"); a failed rename puts
// back the manifests already replaced and removes the files left ("replace
// {manifest}: {error}", with "{temporary}: " before the error when that
// file is gone, and a line "restore {manifest}: {error}" for each one that
// could not be put back).
TaskResult<> replace_manifests(const std::string &scratch, const std::string &journal,
                               const std::string &version, std::span<const ManifestChange> changes);

// The version of the run that `journal` records as unfinished, when that
// file holds a whole journal.
std::optional<std::string> pending_version(const std::string &journal);

// Finishes the renames that the journal records and that were not made,
// in their order, then removes the journal. A journal cut short, from a run
// that made no rename, is removed alone. Fails with
// "replace {file}: {error}" or "remove {journal}: {error}", and the journal
// stays for the next try.
TaskResult<> finish_replacement(const std::string &journal);

// Removes the temporary files that killed runs left in `dirs`: regular
// files whose names replace_manifests() gives. Failures are ignored.
void remove_left_temporaries(std::span<const std::string> dirs);

} // namespace ordel
