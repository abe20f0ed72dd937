#include "sys/path.h"

#include <gtest/gtest.h>

#include <tuple>

namespace ordel {
namespace {

using sys::PathStyle;

struct PathCase {
  PathStyle style;
  std::string path;
  std::string expected;
};

constexpr PathStyle k_posix = PathStyle::posix;
constexpr PathStyle k_windows = PathStyle::windows;

TEST(Path, ParentIsTakenLexically) {
  const std::vector<PathCase> cases = {
      {k_posix, "/src/velmora/ordel", "/src/velmora"},
      {k_posix, "/src/velmora/ordel/", "/src/velmora"},
      {k_posix, "/src/velmora/ordel/.", "/src/velmora"},
      {k_posix, "/src//velmora//ordel", "/src//velmora"},
      {k_posix, "/src/velmora/ordel/..", "/src/velmora/ordel"},
      {k_posix, "/ordel", "/"},
      {k_posix, "/", "."},
      {k_posix, "ordel", "."},
      {k_posix, "", "."},
      {k_posix, "C:\\velmora\\ordel", "."},
      {k_windows, "/src/velmora/ordel", "/src/velmora"},
      {k_windows, "C:\\velmora\\ordel", "C:\\velmora"},
      {k_windows, "C:/velmora/ordel/", "C:/velmora"},
      {k_windows, "C:\\velmora\\ordel\\.", "C:\\velmora"},
      {k_windows, "C:\\ordel", "C:\\"},
      {k_windows, "C:\\", "."},
      {k_windows, "C:ordel", "C:"},
      {k_windows, "\\\\server\\share\\velmora\\ordel", "\\\\server\\share\\velmora"},
      {k_windows, "\\\\server\\share\\ordel", "\\\\server\\share\\"},
      {k_windows, "\\\\server\\share", "."},
      {k_windows, "", "."},
  };
  for (const auto &[style, path, parent] : cases) {
    EXPECT_EQ(sys::parent_or_dot(style, path), parent) << path;
  }
}

TEST(Path, SiblingTakesTheDirectoryOfTheLastComponent) {
  const std::vector<PathCase> cases = {
      {k_posix, "icons/app.ico", "icons/x"},
      {k_posix, "app.ico", "x"},
      {k_posix, "/app.ico", "/x"},
      {k_posix, "a//b/app.ico", "a//b/x"},
      {k_posix, "a/link/", "a/x"},
      {k_posix, "../link", "../x"},
      {k_posix, "", "x"},
      {k_posix, "icons\\app.ico", "x"},
      {k_windows, "icons/app.ico", "icons/x"},
      {k_windows, "C:\\icons\\app.ico", "C:\\icons\\x"},
      {k_windows, "C:/icons/app.ico", "C:/icons/x"},
      {k_windows, "C:app.ico", "C:x"},
      {k_windows, "\\\\server\\share\\app.ico", "\\\\server\\share\\x"},
  };
  for (const auto &[style, path, sibling] : cases) {
    EXPECT_EQ(sys::sibling_path(style, path, "x"), sibling) << path;
  }
}

TEST(Path, JoinAddsOneSeparator) {
  const std::vector<std::tuple<PathStyle, std::string, std::string, std::string>> cases = {
      {k_posix, "/w", "apps/velmora-web/Cargo.toml", "/w/apps/velmora-web/Cargo.toml"},
      {k_posix, "/", "Cargo.toml", "/Cargo.toml"},
      {k_posix, ".", "target", "./target"},
      {k_posix, "", "Cargo.toml", "Cargo.toml"},
      {k_windows, "C:\\w", "apps/velmora-web/Cargo.toml", "C:\\w\\apps\\velmora-web\\Cargo.toml"},
      {k_windows, "C:\\", "Cargo.toml", "C:\\Cargo.toml"},
      {k_windows, "C:/w/", "target", "C:/w/target"},
      {k_windows, "", "Cargo.toml", "Cargo.toml"},
  };
  for (const auto &[style, base, relative, joined] : cases) {
    EXPECT_EQ(sys::join_path(style, base, relative), joined) << base;
  }
}

TEST(Path, NativeStyleIsThePlatforms) {
#ifdef _WIN32
  EXPECT_EQ(sys::k_native_path_style, PathStyle::windows);
  EXPECT_EQ(sys::join_path("C:\\w", "a/b"), "C:\\w\\a\\b");
#else
  EXPECT_EQ(sys::k_native_path_style, PathStyle::posix);
  EXPECT_EQ(sys::join_path("/w", "a/b"), "/w/a/b");
#endif
}

} // namespace
} // namespace ordel
