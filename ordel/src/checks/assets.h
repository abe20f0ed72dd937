// The asset attribution check: `ordel assets`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runner.h"

namespace ordel {

// Finds the assets of a listing (git's output as it stands) that an
// attribution text does not credit, as they are to be reported.
using AttributionMatcher = std::vector<std::string> (*)(std::string_view listing,
                                                        std::string_view attribution);

// The check in `root` with the given matcher: lists the files through git,
// reads ATTRIBUTION.md and fails with every asset the matcher finds, or
// when git fails; prints "assets: ok" otherwise.
TaskResult<> check_assets(const std::string &root, AttributionMatcher unattributed);

// check_assets() with the indexed matcher.
TaskResult<> assets(const std::string &root);

} // namespace ordel
