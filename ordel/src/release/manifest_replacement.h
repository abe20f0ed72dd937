// Replaces manifests by new texts in a given order, each rename atomic, so
// that a kill between two renames leaves texts that cargo resolves and
// bridges that the record names.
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

// Where a set keeps its files: the scratch directory, the record file in
// it, and the checkout's tag that the names of its temporary files carry.
struct ReplacementFiles {
  std::string scratch;
  std::string record;
  std::string tag;
};

// Writes each new text to a temporary file of a unique name, created
// exclusively and given its manifest's owner and permission bits: in the
// scratch directory, or beside the manifest when they lie on different file
// systems. A manifest that is a symbolic link stays one: the file it leads
// to is replaced. Once every file and `record_text` are written, and they
// and their directories flushed, the record is renamed into place and the
// files onto their manifests in order, requests to end the program held
// back meanwhile (sys/signals.h); the record is removed after the last
// rename. Right before each rename the manifest must still hold the old
// text: an edit saved since stops the set ("{manifest} changed while the
// version was being set; nothing was changed"). A failed write removes the
// files written before ("write {temporary}: {error}"); a failed rename
// ("replace {manifest}: {error}", with "{temporary}: " before the error
// when that file is gone) or a changed manifest undoes the renames made,
// the last first, each through a temporary file beside its manifest, puts
// back `previous_record` (or removes the record when there was none) and
// removes the files left. A manifest that could not be put back adds a line
// "restore {manifest}: {error}"; one edited since the set replaced it is
// left as it is, with the manifests replaced before it, and the record
// stays, which a line says.
TaskResult<> replace_manifests(const ReplacementFiles &files, std::string_view record_text,
                               const std::optional<std::string> &previous_record,
                               std::span<const ManifestRename> renames);

// Removes the temporary files that killed sets of the checkouts `tags` left
// in `dirs`. Only regular files whose names replace_manifests() gives go;
// failures are ignored.
void remove_left_temporaries(std::span<const std::string> dirs, std::span<const std::string> tags);

} // namespace ordel
