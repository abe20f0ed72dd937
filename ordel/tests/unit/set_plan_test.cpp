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

// The journal's texts are what the next set recognises: a manifest that
// holds one is taken on from the end of the journal's set, one edited
// since keeps its edit and loses only the bridge.
TEST(SetPlan, TakesAnInterruptedSetOn) {
  const auto first =
      plan_set(workspace("0.3.0", "=0.3.0"), Version::parse("0.4.0").value(), "/w", nullptr);
  ASSERT_TRUE(first);
  const std::string bridged = member_text("a", ">=0.3.0, <=0.4.0");
  EXPECT_EQ(first->journal.manifests.size(), 2U);
  for (const std::string &a : {bridged, bridged + "# edited\n"}) {
    std::vector<SetManifest> cut = workspace("0.3.0", "");
    cut[1].text = a;
    const auto next = plan_set(cut, Version::parse("0.5.0").value(), "/w", &first->journal);
    ASSERT_TRUE(next) << next.error().message;
    EXPECT_EQ(next->old_version, "0.4.0");
    const std::string tail = a == bridged ? "" : "# edited\n";
    EXPECT_EQ(steps(*next),
              (std::vector<Step>{{"/w/a/Cargo.toml", member_text("a", ">=0.3.0, <=0.5.0") + tail},
                                 {"/w/Cargo.toml", root_text("0.5.0")},
                                 {"/w/a/Cargo.toml", member_text("a", "=0.5.0") + tail}}));
  }
}

TEST(SetPlan, NamesOnlyTheWorkspacesManifests) {
  const Journal journal{"/w", "0.4.0", {{"a/Cargo.toml", {}, ""}, {"../x", {}, ""}}};
  const std::vector<std::string> relatives = {"Cargo.toml", "a/Cargo.toml"};
  EXPECT_EQ(journal_fault(journal, "/w", relatives),
            "it names ../x, which is no manifest of this workspace");
  EXPECT_EQ(journal_fault(journal, "/v", relatives), "it is the record of the workspace at /w");
  EXPECT_EQ(journal_fault({"/w", "0.4.0", {{"a/Cargo.toml", {}, ""}}}, "/w", relatives),
            std::nullopt);
}

} // namespace
} // namespace ordel
