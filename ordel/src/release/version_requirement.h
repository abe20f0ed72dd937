// What becomes of a cargo version requirement on a package whose version
// changes: rewritten to the new version, kept, or refused. A pure function
// of its arguments, by cargo's rules of matching.
#pragma once

#include <string>
#include <string_view>

namespace ordel {

enum class Following : unsigned char { rewrite, keep, refuse };

struct FollowedRequirement {
  Following how;
  // The new requirement when rewritten.
  std::string text;
};

// A requirement of one comparator without wildcards whose operator, put
// before `version`, matches it (none, ^, ~, =, >= and <=) is rewritten to
// that operator and `version` in full, its blanks kept: `^0.3` becomes
// `^0.4.0`. Any other requirement (several comparators, a wildcard, > or <)
// is kept when `version` matches it and refused otherwise, as is one that
// does not read. `version` must be a valid version without build metadata.
FollowedRequirement follow_requirement(std::string_view requirement, std::string_view version);

// Whether `version` matches `requirement` as cargo matches them; false when
// either does not read.
bool requirement_matches(std::string_view requirement, std::string_view version);

} // namespace ordel
