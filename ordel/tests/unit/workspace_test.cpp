// The workspace's identity: the root of a task runner, and which cargo
// workspace a directory lies in, by the manifests above it.
#include "workspace.h"

#include <gtest/gtest.h>

#include <map>

#include "sys/path.h"

namespace ordel {
namespace {

TEST(WorkspaceRoot, IsTheParentOfThePackageDirectory) {
  EXPECT_EQ(workspace_root(sys::join_path("/src/velmora", "ordel")), "/src/velmora");
  EXPECT_EQ(workspace_root("ordel"), ".");
}

#define ORDEL_SPELLING(literal) #literal
#define ORDEL_SPELLING_OF(macro) ORDEL_SPELLING(macro)

// The package directory reaches main.cpp as a C string literal that the
// build writes (ordel_c_string() in CMake): every character, controls
// included, means itself, with the spelling that the cargo route writes.
TEST(WorkspaceRoot, ThePackageDirectoryLiteralHoldsItsTextExactly) {
  EXPECT_EQ(std::string_view(C_STRING_SAMPLE), "C:\\velmora \"x\"\n/\xC3\xA9\t1\x7F\x01"
                                               "7");
  EXPECT_EQ(std::string_view(ORDEL_SPELLING_OF(C_STRING_SAMPLE)),
            R"("C:\\velmora \"x\"\012/é\0111\177\0017")");
}

TEST(CurrentWorkspace, AManifestDeclaresOneByAWorkspaceTable) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"[workspace]\nmembers = []\n", true},
      {"[package]\nname = \"a\"\n\n  [workspace]  # its own\n", true},
      {"[package]\r\n[workspace]\r\n", true},
      {"[workspace.package]\nversion = \"1.0.0\"\n", true},
      {"[ workspace ]\n", true},
      {"\xEF\xBB\xBF[workspace]\n", true},
      {"workspace.members = []\n", true},
      {"workspace = { members = [] }\n", true},
      {"[package]\ndescription = \"\"\"\n[workspace]\n\"\"\"\n", false},
      {"[package]\nname = \"[workspace]\"\n", false},
      {"[dependencies]\nworkspace = { path = \"w\" }\n", false},
      // No TOML that the scan reads: its lines decide.
      {"[workspace]\nmembers = [\n", true},
      {"members = [\n[workspace]x\n", false},
      {"[package]\nworkspace = \"..\"\n", false},
      {"# [workspace]\n", false},
      {"[workspaces]\n", false},
      {"", false},
  };
  for (const auto &[manifest, declares] : cases) {
    EXPECT_EQ(declares_workspace(manifest), declares) << manifest;
  }
}

TEST(CurrentWorkspace, IsTheNearestDirectoryThatDeclaresOne) {
  const std::map<std::string, std::string> manifests = {
      {"/src/velmora", "[workspace]\n"},
      {"/src/velmora/crates/mix", "[package]\n"},
      {"/src/velmora/fuzz", "[package]\n[workspace]\n"},
      {"/", "[package]\n"},
  };
  const auto manifest_at = [&](const std::string &dir) -> std::optional<std::string> {
    const auto found = manifests.find(dir);
    return found == manifests.end() ? std::nullopt : std::optional(found->second);
  };
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"/src/velmora", "/src/velmora"},
      {"/src/velmora/crates/mix/src", "/src/velmora"},
      {"/src/velmora/fuzz/targets", "/src/velmora/fuzz"},
      {"/src/other", std::nullopt},
      {"/", std::nullopt},
  };
  for (const auto &[dir, root] : cases) {
    EXPECT_EQ(enclosing_workspace(dir, manifest_at), root) << dir;
  }
}

} // namespace
} // namespace ordel
