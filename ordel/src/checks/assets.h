// The asset attribution check: `ordel assets`.
#pragma once

#include "runner.h"

namespace ordel {

// Lists the workspace's files through git and fails with every asset that
// ATTRIBUTION.md does not credit, or when git fails; prints "assets: ok"
// otherwise.
TaskResult<> assets();

} // namespace ordel
