#include "release/set_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ordel {
namespace {

std::string root_text(const std::string &version) {
  return "[workspace]\nmembers = [\"a\", \"b\"]\n\n[workspace.package]\nversion = \"" + version +
         "\"\n";
}

std::string member_text(const std::string &name, const std::string &requirement) {
  return "[package]\nname = \"" + name +
         "\"\nversion.workspace = true\n\n[dependencies]\nb = { path = \"../b\", version = \"" +
         requirement + "\" }\n";
}

std::vector<SetManifest> workspace(const std::string &version, const std::string &requirement) {
  return {{"/w/Cargo.toml", "/w", "Cargo.toml", root_text(version)},
          {"/w/a/Cargo.toml", "/w/a", "a/Cargo.toml", member_text("a", requirement)},
          {"/w/b/Cargo.toml", "/w/b", "b/Cargo.toml", "[package]\nversion.workspace = true\n"}};
}

struct Step {
  std::string path;
  std::string text;
  bool operator==(const Step &) const = default;
};

std::vector<Step> steps(const SetPlan &plan) {
  std::vector<Step> all;
  for (const ManifestRename &rename : plan.renames) {
    all.push_back({rename.path, rename.new_text});
  }
  return all;
}

// A requirement that the new version would not satisfy passes through a
// range of both before the root's rename changes the version; one that
// would goes to its final form after it.
TEST(SetPlan, RenamesInAnOrderCargoResolvesAtEveryMoment) {
  struct Case {
    std::string from;
    std::string to;
    std::string requirement;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"0.3.0",
       "0.3.1",
       "0.3.0",
       {{"/w/Cargo.toml", root_text("0.3.1")}, {"/w/a/Cargo.toml", member_text("a", "0.3.1")}}},
      {"0.3.0",
       "0.3.1",
       "=0.3.0",
       {{"/w/a/Cargo.toml", member_text("a", ">=0.3.0, <=0.3.1")},
        {"/w/Cargo.toml", root_text("0.3.1")},
        {"/w/a/Cargo.toml", member_text("a", "=0.3.1")}}},
      {"0.4.0",
       "0.3.0",
       "^0.4",
       {{"/w/a/Cargo.toml", member_text("a", ">=0.3.0, <=0.4.0")},
        {"/w/Cargo.toml", root_text("0.3.0")},
        {"/w/a/Cargo.toml", member_text("a", "^0.3.0")}}},
      {"0.3.0",
       "0.3.0",
       "0.3",
       {{"/w/Cargo.toml", root_text("0.3.0")}, {"/w/a/Cargo.toml", member_text("a", "0.3.0")}}},
  };
  for (const Case &c : cases) {
    const auto plan =
        plan_set(workspace(c.from, c.requirement), Version::parse(c.to).value(), "/w", nullptr);
    ASSERT_TRUE(plan) << plan.error().message;
    EXPECT_EQ(plan->old_version, c.from);
    EXPECT_EQ(steps(*plan), c.steps) << c.requirement << " to " << c.to;
  }
}

// What the next set plans after a kill, from the manifests as they are and
// the record: each bridge still in place reads as the requirement it
// replaced at the version its package has now, and the set goes on as over
// a workspace that no set had touched, whatever the cut set was going to,
// and whatever was edited since.
TEST(SetPlan, PlansAfterAKillFromTheFilesAsTheyAre) {
  const std::string bridge = ">=0.3.0, <=0.4.0";
  const RecordedBridge recorded{"a/Cargo.toml", {"dependencies", "b", "version"}, bridge, "=0.3.0"};
  const SetRecord record{"/w", "0.4.0", {recorded}};
  struct Case {
    std::string name;
    // The root's version and a's requirement now, the value set.
    std::string now;
    std::string requirement;
    std::string to;
    std::vector<Step> steps;
    std::vector<RecordedBridge> recorded;
  };
  const std::vector<Case> cases = {
      {"cut before the root's rename, set again",
       "0.3.0",
       bridge,
       "0.4.0",
       {{"/w/Cargo.toml", root_text("0.4.0")}, {"/w/a/Cargo.toml", member_text("a", "=0.4.0")}},
       {recorded}},
      {"cut before the root's rename, another value",
       "0.3.0",
       bridge,
       "0.5.0",
       {{"/w/a/Cargo.toml", member_text("a", ">=0.3.0, <=0.5.0")},
        {"/w/Cargo.toml", root_text("0.5.0")},
        {"/w/a/Cargo.toml", member_text("a", "=0.5.0")}},
       {recorded, {"a/Cargo.toml", recorded.key, ">=0.3.0, <=0.5.0", "=0.3.0"}}},
      {"cut after the root's rename, another value",
       "0.4.0",
       bridge,
       "0.5.0",
       {{"/w/a/Cargo.toml", member_text("a", ">=0.4.0, <=0.5.0")},
        {"/w/Cargo.toml", root_text("0.5.0")},
        {"/w/a/Cargo.toml", member_text("a", "=0.5.0")}},
       {recorded, {"a/Cargo.toml", recorded.key, ">=0.4.0, <=0.5.0", "=0.4.0"}}},
      {"cut after the root's rename, back to the first value",
       "0.4.0",
       bridge,
       "0.3.0",
       {{"/w/Cargo.toml", root_text("0.3.0")}, {"/w/a/Cargo.toml", member_text("a", "=0.3.0")}},
       {recorded}},
      {"the bridge edited by hand",
       "0.3.0",
       "~0.3.0",
       "0.5.0",
       {{"/w/a/Cargo.toml", member_text("a", ">=0.3.0, <=0.5.0")},
        {"/w/Cargo.toml", root_text("0.5.0")},
        {"/w/a/Cargo.toml", member_text("a", "~0.5.0")}},
       {{"a/Cargo.toml", recorded.key, ">=0.3.0, <=0.5.0", "~0.3.0"}}},
      {"a range of the user's own that the new value lies in",
       "0.3.0",
       ">=0.3.0, <=0.4.1",
       "0.4.0",
       {{"/w/Cargo.toml", root_text("0.4.0")}},
       {}},
  };
  for (const Case &c : cases) {
    std::vector<SetManifest> cut = workspace(c.now, c.requirement);
    const auto plan = plan_set(cut, Version::parse(c.to).value(), "/w", &record);
    ASSERT_TRUE(plan) << c.name << ": " << plan.error().message;
    EXPECT_EQ(plan->old_version, c.now) << c.name;
    EXPECT_EQ(steps(*plan), c.steps) << c.name;
    EXPECT_EQ(plan->record.root, "/w");
    EXPECT_EQ(plan->record.version, c.to);
    EXPECT_EQ(plan->record.bridges, c.recorded) << c.name;
  }
  // A user's range that the new value lies outside stops the set.
  const auto refused = plan_set(workspace("0.3.0", ">=0.3.0, <=0.4.1"),
                                Version::parse("0.5.0").value(), "/w", &record);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "/w/a/Cargo.toml: the requirement `>=0.3.0, <=0.4.1` of `b` "
                                     "cannot follow the version 0.5.0");
}

} // namespace
} // namespace ordel
