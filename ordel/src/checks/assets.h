// The asset attribution check: `ordel assets`.
#pragma once

#include <string>

#include "task_error.h"

namespace ordel {

// The check in `root`: starts git's listing, reads and indexes
// ATTRIBUTION.md while git works, and judges the listing as it arrives.
// Fails when git fails (whatever ATTRIBUTION.md holds), then when
// ATTRIBUTION.md cannot be read, then with every unattributed asset; prints
// "assets: ok" otherwise.
TaskResult<> assets(const std::string &root);

} // namespace ordel
