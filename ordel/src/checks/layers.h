// The layer check: `ordel layers`.
#pragma once

#include "runner.h"

namespace ordel {

// Reads `cargo metadata --format-version 1 --no-deps` and judges every
// dependency of every layered package; prints "layers: ok" or fails with all
// violations, one per line.
TaskResult<> layers();

} // namespace ordel
