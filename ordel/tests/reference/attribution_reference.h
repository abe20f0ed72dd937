// The asset attribution rule as it reads, by plain substring searches over
// the whole ATTRIBUTION.md text: the reference that the tests, the fuzz
// target and the benchmarks hold the shipped matcher to. Far too slow for a
// real checkout, which is why the program does not use it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ordel::reference {

// Whether "`{path}`" occurs in the text, or "`{dir}/`" for a directory of
// the path: the path up to the end of any of its components but the last,
// counting only components that are neither empty nor ".".
bool has_attribution(std::string_view path, std::string_view text);

// The unattributed assets of a whole `git ls-files` listing, judged line by
// line by has_attribution(), as the check shows them.
std::vector<std::string> unattributed_assets(std::string_view listing,
                                             std::string_view attribution);

} // namespace ordel::reference
