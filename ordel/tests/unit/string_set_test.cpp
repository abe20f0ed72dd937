/*
 * Checks StringViewSet membership for the empty string, repeated inserts and near misses.
 */
#include "util/string_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ordel {
namespace {

TEST(StringViewSet, FindsExactlyWhatWasInsertedThroughGrowth) {
  std::vector<std::string> members;
  members.reserve(1000);
  for (int i = 0; i < 1000; ++i) {
    members.push_back("m" + std::to_string(i));
  }
  // The 1001 distinct strings inserted below far exceed the 3 given here, which makes the set
  // grow.
  StringViewSet set(3);
  set.insert("");
  for (const std::string &member : members) {
    set.insert(member);
    set.insert(member);
  }
  EXPECT_TRUE(set.contains(""));
  for (const std::string &member : members) {
    EXPECT_TRUE(set.contains(member)) << member;
    EXPECT_FALSE(set.contains(member + "x")) << member;
  }
  EXPECT_FALSE(set.contains("m"));
  // The length of 3 takes in the NUL, so this differs from the member m1.
  EXPECT_FALSE(set.contains(std::string_view("m1\0", 3)));
  EXPECT_FALSE(StringViewSet().contains(""));
}

} // namespace
} // namespace ordel
