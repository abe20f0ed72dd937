#include "sys/path.h"

#include <gtest/gtest.h>

#include "runner.h"

namespace ordel {
namespace {

TEST(Path, ParentIsTakenLexically) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/src/velmora/ordel", "/src/velmora"},
      {"/src/velmora/ordel/", "/src/velmora"},
      {"/src/velmora/ordel/.", "/src/velmora"},
      {"/src//velmora//ordel", "/src//velmora"},
      {"/src/velmora/ordel/..", "/src/velmora/ordel"},
      {"/ordel", "/"},
      {"/", "."},
      {"ordel", "."},
      {"", "."},
#ifdef _WIN32
      {"C:\\velmora\\ordel", "C:\\velmora"},
      {"C:/velmora/ordel/", "C:/velmora"},
      {"C:\\ordel", "C:\\"},
      {"C:\\", "."},
      {"C:ordel", "C:"},
      {"\\\\server\\share\\velmora\\ordel", "\\\\server\\share\\velmora"},
      {"\\\\server\\share\\ordel", "\\\\server\\share\\"},
      {"\\\\server\\share", "."},
#endif
  };
  for (const auto &[path, parent] : cases) {
    EXPECT_EQ(sys::parent_or_dot(path), parent) << path;
  }
}

TEST(Path, SiblingTakesTheDirectoryOfTheLastComponent) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"icons/app.ico", "icons/x"},
      {"app.ico", "x"},
      {"/app.ico", "/x"},
      {"a//b/app.ico", "a//b/x"},
      {"a/link/", "a/x"},
      {"../link", "../x"},
      {"", "x"},
#ifdef _WIN32
      {"C:\\icons\\app.ico", "C:\\icons\\x"},
      {"C:/icons/app.ico", "C:/icons/x"},
      {"C:app.ico", "C:x"},
      {"\\\\server\\share\\app.ico", "\\\\server\\share\\x"},
#endif
  };
  for (const auto &[path, sibling] : cases) {
    EXPECT_EQ(sys::sibling_path(path, "x"), sibling) << path;
  }
}

TEST(Path, JoinAddsOneSeparator) {
#ifndef _WIN32
  EXPECT_EQ(sys::join_path("/w", "apps/velmora-web/Cargo.toml"), "/w/apps/velmora-web/Cargo.toml");
  EXPECT_EQ(sys::join_path("/", "Cargo.toml"), "/Cargo.toml");
  EXPECT_EQ(sys::join_path(".", "target"), "./target");
#else
  EXPECT_EQ(sys::join_path("C:\\w", "apps/velmora-web/Cargo.toml"),
            "C:\\w\\apps\\velmora-web\\Cargo.toml");
  EXPECT_EQ(sys::join_path("C:\\", "Cargo.toml"), "C:\\Cargo.toml");
  EXPECT_EQ(sys::join_path("C:/w/", "target"), "C:/w/target");
#endif
  EXPECT_EQ(sys::join_path("", "Cargo.toml"), "Cargo.toml");
}

TEST(Runner, WorkspaceRootIsTheParentOfThePackageDirectory) {
  EXPECT_EQ(workspace_root(), "/nonexistent/test-workspace");
}

TEST(Runner, ArgumentsJoinWithSingleBlanksUnquoted) {
  const std::vector<std::string_view> args{"clippy", "--workspace", "--all-targets",
                                           "--",     "-D",          "warnings"};
  EXPECT_EQ(join_args(args), "clippy --workspace --all-targets -- -D warnings");
  const std::vector<std::string_view> spaced{"a b", "", "c"};
  EXPECT_EQ(join_args(spaced), "a b  c");
}

} // namespace
} // namespace ordel
