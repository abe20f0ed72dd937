// What becomes of a cargo version requirement on a package whose version
// changes: rewritten to the new version, kept, or refused. A pure function
// of its arguments, by cargo's rules of matching.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "release/semver.h"

namespace ordel {

enum class Following : unsigned char { rewrite, keep, refuse };

struct FollowedRequirement {
  Following how;
  // The new requirement when rewritten.
  std::string text;
};

// A requirement read once into its comparators, with the text it was read
// from, which a rewrite keeps byte for byte but for its version.
class Requirement {
public:
  struct Comparator;

  // Nothing when `text` is no requirement that cargo reads.
  static std::optional<Requirement> parse(std::string_view text);

  // Whether `version` matches it as cargo matches them.
  bool matches(const Version &version) const;

  // A requirement of one comparator without wildcards whose operator, put
  // before `version`, matches it (none, ^, ~, =, >= and <=) is rewritten to
  // that operator and `version` in full, its blanks kept: `^0.3` becomes
  // `^0.4.0`. Any other requirement (several comparators, a wildcard, > or
  // <) is kept when `version` matches it and refused otherwise.
  FollowedRequirement follow(const Version &version) const;

  Requirement(const Requirement &);
  Requirement(Requirement &&) noexcept;
  Requirement &operator=(const Requirement &);
  Requirement &operator=(Requirement &&) noexcept;
  ~Requirement();

private:
  Requirement(std::string text, std::vector<Comparator> comparators);

  std::string m_text;
  std::vector<Comparator> m_comparators;
};

// Requirement::follow() of the requirement `requirement`; refused when it
// does not read.
FollowedRequirement follow_requirement(std::string_view requirement, const Version &version);

// Requirement::matches() of the requirement `requirement`; false when it
// does not read.
bool requirement_matches(std::string_view requirement, const Version &version);

// ">={lower}, <={higher}" of the two versions: a requirement that both
// match, which a requirement passes through while its package moves from
// one to the other.
std::string bridging_requirement(const Version &a, const Version &b);

} // namespace ordel
