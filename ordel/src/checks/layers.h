// The layer check: `ordel layers`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "task_error.h"

namespace ordel {

// The violation lines for a `cargo metadata` document, in the order found:
// every dependency (dev-dependencies aside) of every layered package judged
// against LAYERS. Fails with the document's fault when it is no JSON.
TaskResult<std::vector<std::string>> layer_violations(std::string_view metadata_json);

// Reads `cargo metadata --format-version 1 --no-deps` in the workspace
// `root` and judges every dependency of every layered package; prints "layers: ok" or fails with
// all violations, one per line. When cargo fails and prints no document, fails with cargo's
// complaint instead.
TaskResult<> layers(const std::string &root);

} // namespace ordel
