// The asset attribution check: `ordel assets`.
#pragma once

#include <string>

#include "checks/attribution.h"
#include "runner.h"

namespace ordel {

// The check in `root` by the given rule: starts git's listing, reads and
// indexes ATTRIBUTION.md while git works, and judges the listing as it
// arrives. Fails when git fails (whatever ATTRIBUTION.md holds), then when
// ATTRIBUTION.md cannot be read, then with every unattributed asset; prints
// "assets: ok" otherwise.
TaskResult<> check_assets(const std::string &root, AttributionRule rule);

// check_assets() by the indexed rule.
TaskResult<> assets(const std::string &root);

} // namespace ordel
