/*
 * Checks how a Cargo version requirement follows a package to a new version, and the version
 * parsing and matching beneath that. follow_requirement either rewrites a requirement, keeps it or
 * refuses it; requirement_matches decides whether a version satisfies one; bridging_requirement
 * builds a range that accepts two versions. The tests are tables of cases run in a loop, with v
 * turning the version texts into Version objects.
 */
#include "release/version_requirement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ordel {
namespace {

// The text must parse, since value() is taken without a check; texts meant to fail go to
// Version::parse directly.
Version v(const std::string &text) {
  return Version::parse(text).value();
}

TEST(VersionRequirement, RewritesOneComparatorToTheNewVersionInFull) {
  struct Case {
    std::string requirement;
    std::string version;
    std::string rewritten;
  };
  // The operator and the spaces around it stay, and the version is replaced whole: 0.3 becomes
  // 0.4.0 with all three numbers, and +build.7 is dropped. A rewrite happens whether or not the
  // old requirement already matches the new version.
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
  // A strict bound such as >0.3.0 is not rewritten, because >0.3.1 would shut out 0.3.1 itself.
  // With >=0.4.0-rc.1, <0.5 the version 0.4.1-rc.1 lies inside the range but is refused, as the
  // named pre-release belongs to 0.4.0. Numeric identifiers compare as numbers, so rc.10 is above
  // rc.2, and they sort below words, so alpha is above 1.
  const std::vector<Case> cases = {
      {">=0.3, <0.5", "0.4.0", Following::keep},
      {">=0.3, <0.5", "0.5.0", Following::refuse},
      {">=0.3, <0.5", "0.4.0-rc.1", Following::refuse},
      {">=0.4.0-rc.1, <0.5", "0.4.0-rc.2", Following::keep},
      {">=0.4.0-rc.1, <0.5", "0.4.1-rc.1", Following::refuse},
      {">=0.4.0-rc.2, <0.5", "0.4.0-rc.10", Following::keep},
      {">=0.4.0-rc.2, <0.5", "0.4.0-rc.1", Following::refuse},
      {">=0.4.0-beta, <0.5", "0.4.0-alpha", Following::refuse},
      {">=0.4.0-1, <0.5", "0.4.0-alpha", Following::keep},
      {"*", "7.0.0", Following::keep},
      {"*", "7.0.0-rc.1", Following::refuse},
      {"0.*", "0.9.0", Following::keep},
      {"0.3.*", "0.4.0", Following::refuse},
      {"~0.3.*", "0.4.0", Following::refuse},
      {">=0.3.*", "0.2.0", Following::refuse},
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
  // A caret, or no operator, fixes the leftmost non-zero number: ^0.3 stops before 0.4.0 and
  // ^0.0.3 before 0.0.4, while ^1.2 runs on to 1.9.0. A tilde fixes the minor number when one is
  // given, so ~1.2 refuses 1.3.0 but ~1 takes 1.9.0. Numbers left out after = are open, so =1.2
  // takes 1.2.7.
  const std::vector<Case> cases = {
      {"^0.3", "0.3.9", true},
      {"^0.3", "0.4.0", false},
      {"^1.2", "1.9.0", true},
      {"^1.2", "1.2.5", true},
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

// The bridge between two versions, either way round, is a range that both
// match, pre-releases included, and that a version outside it does not.
TEST(VersionRequirement, BridgesAcceptBothVersions) {
  struct Case {
    std::string a;
    std::string b;
    std::string bridge;
    std::string outside;
  };
  // The lower version comes first whichever way the two are passed, and equal versions give a
  // range of one. 1.5.0-rc.1 sorts between 1.0.0-rc.2 and 2.0.0-beta yet stays outside, because
  // neither end names a pre-release of 1.5.0.
  const std::vector<Case> cases = {
      {"0.3.0", "0.4.0", ">=0.3.0, <=0.4.0", "0.4.1"},
      {"0.4.0", "0.3.0", ">=0.3.0, <=0.4.0", "0.2.9"},
      {"1.0.0", "1.0.0-rc.1", ">=1.0.0-rc.1, <=1.0.0", "1.0.0-rc.0"},
      {"1.0.0-rc.2", "2.0.0-beta", ">=1.0.0-rc.2, <=2.0.0-beta", "1.5.0-rc.1"},
      {"1.2.3", "1.2.3", ">=1.2.3, <=1.2.3", "1.2.4"},
  };
  for (const Case &c : cases) {
    const std::string bridge = bridging_requirement(v(c.a), v(c.b));
    EXPECT_EQ(bridge, c.bridge);
    EXPECT_TRUE(requirement_matches(bridge, v(c.a))) << bridge;
    EXPECT_TRUE(requirement_matches(bridge, v(c.b))) << bridge;
    EXPECT_FALSE(requirement_matches(bridge, v(c.outside))) << bridge;
  }
}

// One grammar: what parses prints back as it was written, in the order of
// precedence; what does not is none.
TEST(VersionRequirement, VersionsParseOnceAndCompareByPrecedence) {
  // Neighbours are compared below, so a new entry must go at its place in the order. beta.2 comes
  // before beta.11 by number, where text order would reverse them. The last entry holds the
  // largest 64-bit unsigned number; one more is among the rejected texts.
  const std::vector<std::string> ordered = {"0.0.0",
                                            "1.0.0-0",
                                            "1.0.0-alpha",
                                            "1.0.0-alpha.1",
                                            "1.0.0-alpha.beta",
                                            "1.0.0-beta.2",
                                            "1.0.0-beta.11",
                                            "1.0.0-rc.1",
                                            "1.0.0",
                                            "1.0.1",
                                            "18446744073709551615.0.0"};
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    EXPECT_EQ(v(ordered[i]).text(), ordered[i]);
    if (i > 0) {
      EXPECT_LT(v(ordered[i - 1]), v(ordered[i])) << ordered[i];
    }
  }
  // Build metadata is refused here, although a requirement may carry it. A leading zero is refused
  // in the three numbers and in a numeric pre-release identifier alike.
  for (const char *bad : {"", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-rc.01", "1.2.3-rc..1",
                          "1.2.3+b", "18446744073709551616.0.0", "v1.2.3", " 1.2.3"}) {
    EXPECT_FALSE(Version::parse(bad)) << bad;
  }
}

} // namespace
} // namespace ordel
