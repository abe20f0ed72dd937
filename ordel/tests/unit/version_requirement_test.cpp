#include "release/version_requirement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ordel {
namespace {

Version v(const std::string &text) {
  return Version::parse(text).value();
}

TEST(VersionRequirement, RewritesOneComparatorToTheNewVersionInFull) {
  struct Case {
    std::string requirement;
    std::string version;
    std::string rewritten;
  };
  const std::vector<Case> cases = {
      {"0.3.0", "0.4.0", "0.4.0"},
      {"0.3", "0.4.0", "0.4.0"},
      {"0", "1.0.0", "1.0.0"},
      {"^0.3", "0.4.0", "^0.4.0"},
      {"=0.3.0", "0.3.1", "=0.3.1"},
      {"~0.3.0", "1.0.0", "~1.0.0"},
      {">=0.3", "0.4.0", ">=0.4.0"},
      {"<=0.3", "0.4.0", "<=0.4.0"},
      {"0.3.0-rc.1", "0.4.0-rc.2", "0.4.0-rc.2"},
      {"^0.3.0", "0.4.0-rc.1", "^0.4.0-rc.1"},
      {" = 0.3.0 ", "0.4.0", " = 0.4.0 "},
      {"0.3.0+build.7", "0.4.0", "0.4.0"},
  };
  for (const Case &c : cases) {
    const FollowedRequirement followed = follow_requirement(c.requirement, v(c.version));
    EXPECT_EQ(followed.how, Following::rewrite) << c.requirement;
    EXPECT_EQ(followed.text, c.rewritten) << c.requirement;
  }
}

// What one operator and version cannot express is kept when the version
// matches it, by cargo's rules (pre-releases only where a comparator names
// one of the same numbers), and refused otherwise, as is what does not read.
TEST(VersionRequirement, KeepsOrRefusesTheRest) {
  struct Case {
    std::string requirement;
    std::string version;
    Following how;
  };
  const std::vector<Case> cases = {
      {">=0.3, <0.5", "0.4.0", Following::keep},
      {">=0.3, <0.5", "0.5.0", Following::refuse},
      {">=0.3, <0.5", "0.4.0-rc.1", Following::refuse},
      {">=0.4.0-rc.1, <0.5", "0.4.0-rc.2", Following::keep},
      {">=0.4.0-rc.2, <0.5", "0.4.0-rc.10", Following::keep},
      {">=0.4.0-rc.2, <0.5", "0.4.0-rc.1", Following::refuse},
      {">=0.4.0-beta, <0.5", "0.4.0-alpha", Following::refuse},
      {">=0.4.0-1, <0.5", "0.4.0-alpha", Following::keep},
      {"*", "7.0.0", Following::keep},
      {"*", "7.0.0-rc.1", Following::refuse},
      {"0.*", "0.9.0", Following::keep},
      {"0.3.*", "0.4.0", Following::refuse},
      {"0.x", "1.0.0", Following::refuse},
      {">0.3.0", "0.3.1", Following::keep},
      {">0.3.0", "0.3.0", Following::refuse},
      {"<0.5", "0.4.9", Following::keep},
      {"<0.5", "0.5.0", Following::refuse},
      {"", "0.4.0", Following::refuse},
      {"0.3.0.1", "0.4.0", Following::refuse},
      {"00.3", "0.4.0", Following::refuse},
      {"^0.3,", "0.4.0", Following::refuse},
      {"v0.3", "0.4.0", Following::refuse},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(follow_requirement(c.requirement, v(c.version)).how, c.how)
        << c.requirement << " with " << c.version;
  }
}

TEST(VersionRequirement, MatchesAsCargoDoes) {
  struct Case {
    std::string requirement;
    std::string version;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"^0.3", "0.3.9", true},
      {"^0.3", "0.4.0", false},
      {"^1.2", "1.9.0", true},
      {"^0.0.3", "0.0.4", false},
      {"^0", "0.9.0", true},
      {"~1.2", "1.2.9", true},
      {"~1.2", "1.3.0", false},
      {"~1", "1.9.0", true},
      {"=1.2", "1.2.7", true},
      {"=1.2.3", "1.2.3-rc.1", false},
      {"1.2.3-rc.1", "1.2.3", true},
      {"<1.2.3-rc.1", "1.2.3-rc.0", true},
      {">=1.2.3-rc.1", "1.2.4", true},
      {"1.2.3-alpha.1", "1.2.3-alpha.beta", true},
      {"=1.2.3-alpha.1", "1.2.3-alpha.1.1", false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(requirement_matches(c.requirement, v(c.version)), c.matches)
        << c.requirement << " with " << c.version;
  }
}

} // namespace
} // namespace ordel
