/*
 * Feeds literal JSON in the shape of cargo's metadata to read_workspace_members() and checks both
 * outcomes: the root with the manifest paths, or the exact error message.
 */
#include "release/workspace_members.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ordel {
namespace {

TEST(WorkspaceMembers, ReadsTheRootAndEachManifest) {
  // Each "/no" sits under a key that counts only at its proper depth, so a reader matching keys
  // anywhere would pick it up. The packages also come before the root, and their own keys vary in
  // order.
  const std::string document =
      R"({"packages":[{"name":"a","manifest_path":"/ws/Cargo.toml","dependencies":)"
      R"([{"name":"b","path":"/ws/b","manifest_path":"/no"}],"targets":[[]]},)"
      R"({"manifest_path":"/ws/b/Cargo.toml","name":"b","metadata":{"manifest_path":"/no"}}],)"
      R"("workspace_members":["a"],"resolve":null,"target_directory":"/ws/target","version":1,)"
      R"("workspace_root":"/ws","metadata":{"workspace_root":"/no"}})";
  auto members = read_workspace_members(document);
  ASSERT_TRUE(members) << members.error().message;
  EXPECT_EQ(members->root, "/ws");
  EXPECT_EQ(members->manifests, (std::vector<std::string>{"/ws/Cargo.toml", "/ws/b/Cargo.toml"}));
}

TEST(WorkspaceMembers, FailsWithoutWhatItNeeds) {
  const std::string missing = "no workspace root and member manifests in cargo's metadata";
  // Only the empty text fails in parsing; the others are valid JSON with a key absent, of the
  // wrong type, or inside a top-level array.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"packages":[]})", missing},
      {R"({"workspace_root":7,"packages":[]})", missing},
      {R"({"workspace_root":"/ws","packages":[{"name":"a"}]})", missing},
      {R"({"workspace_root":"/ws","packages":[{"manifest_path":null}]})", missing},
      {R"([{"workspace_root":"/ws","packages":[]}])", missing},
  };
  for (const auto &[document, message] : cases) {
    auto members = read_workspace_members(document);
    ASSERT_FALSE(members) << document;
    EXPECT_EQ(members.error().message, message) << document;
  }
  // An empty package list is still present, so it succeeds with no manifests.
  auto empty = read_workspace_members(R"({"workspace_root":"/ws","packages":[]})");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->manifests.empty());
}

} // namespace
} // namespace ordel
