// What becomes of a cargo version requirement on a package whose version
// changes: rewritten to the new version, kept, or refused. A pure function
// of its arguments, by cargo's rules of matching.
#pragma once

#include <string>
#include <string_view>

#include "release/semver.h"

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
// does not read.
FollowedRequirement follow_requirement(std::string_view requirement, const Version &version);

// Whether `version` matches `requirement` as cargo matches them; false when
// the requirement does not read.
bool requirement_matches(std::string_view requirement, const Version &version);

// ">={lower}, <={higher}" of the two versions: a requirement that both
// match, which a requirement passes through while its package moves from
// one to the other.
std::string bridging_requirement(const Version &a, const Version &b);

} // namespace ordel
