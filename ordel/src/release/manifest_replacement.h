// Replaces several manifests by new texts, all of them or none.
#pragma once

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
// exclusively, flushed and given its manifest's owner and permission bits:
// in `scratch`, or beside its manifest when they lie on different file
// systems. Only when every file is written are they renamed onto the
// manifests, in order. A failed write removes the files written before
// ("write {temporary}: {error}"); a failed rename puts back the manifests
// already replaced and removes the files left ("replace {manifest}:
// {error}", with "{temporary}: " before the error when that file is gone,
// and a line "restore {manifest}: {error}" for each one that could not be
// put back).
TaskResult<> replace_manifests(const std::string &scratch, std::span<const ManifestChange> changes);

} // namespace ordel
