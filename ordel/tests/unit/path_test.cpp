/*
 * Checks the path functions purely on strings, so both the POSIX and the Windows rules are tested
 * on either platform by passing a style. The functions for device and verbatim paths take no style
 * and follow Windows syntax everywhere. Only the last test depends on the build platform.
 */
#include "sys/path.h"

#include <gtest/gtest.h>

#include <tuple>
#include <utility>
#include <vector>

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
  // A trailing separator does not make the path a directory to enter: a/link/ gives a/x, not
  // a/link/x. C:app.ico gives C:x without a separator, since C:\x would mean the root of the drive
  // instead of its current directory.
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
  // No separator is added after a base that ends in one, nor after an empty base, where it would
  // turn a relative path into a rooted one. The Windows style turns slashes of the relative part
  // into backslashes but leaves those of the base, as C:/w/ shows.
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

TEST(Path, DeviceNamespaceHoldsDevicesButNotADrivesFiles) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"\\\\.\\pipe\\ordel", true},
      {"\\\\.\\COM1", true},
      {"//./NUL", true},
      {"\\\\.\\C:", true}, // the volume itself
      {"\\\\.\\C:x", true},
      {"\\\\.\\", true},
      {"\\\\.\\C:\\w\\app.ico", false},
      {"//./c:/w/app.ico", false},
      {"\\\\.\\C:\\", false},
      {"\\\\?\\C:\\w\\app.ico", false},
      {"\\\\server\\share\\app.ico", false},
      {"\\\\.server\\share", false},
      {"C:\\w\\app.ico", false},
      {".\\app.ico", false},
      {"", false},
  };
  for (const auto &[path, device] : cases) {
    EXPECT_EQ(sys::is_device_path(path), device) << path;
  }
}

TEST(Path, VerbatimFormLiftsTheLengthLimit) {
  // Windows does not treat / as a separator behind \\?\, so slashes are converted when the prefix
  // is added. A share swaps its two leading backslashes for \\?\UNC\. Relative, drive-relative and
  // rooted paths stay as given, because the prefix needs a full path.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"C:\\w\\Cargo.toml", "\\\\?\\C:\\w\\Cargo.toml"},
      {"c:/w/target/x", "\\\\?\\c:\\w\\target\\x"},
      {"C:\\", "\\\\?\\C:\\"},
      {"\\\\server\\share\\w\\Cargo.toml", "\\\\?\\UNC\\server\\share\\w\\Cargo.toml"},
      {"//server/share/w", "\\\\?\\UNC\\server\\share\\w"},
      {"\\\\.\\C:\\w\\app.ico", "\\\\?\\C:\\w\\app.ico"},
      {"//./C:/w", "\\\\?\\C:\\w"},
      // Already verbatim, or no file of a drive or share: as given.
      {"\\\\?\\C:\\w/x", "\\\\?\\C:\\w/x"},
      {"\\\\?\\UNC\\server\\share", "\\\\?\\UNC\\server\\share"},
      {"\\\\.\\pipe\\ordel", "\\\\.\\pipe\\ordel"},
      {"\\\\.\\C:", "\\\\.\\C:"},
      {"\\\\\\share", "\\\\\\share"},
      {"\\\\", "\\\\"},
      {"C:w", "C:w"},
      {"\\w", "\\w"},
      {"w\\x", "w\\x"},
      {"", ""},
  };
  for (const auto &[path, verbatim] : cases) {
    EXPECT_EQ(sys::verbatim_path(path), verbatim) << path;
  }
}

TEST(Path, PlainFormDropsTheVerbatimPrefix) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\\\\?\\C:\\w\\Cargo.toml", "C:\\w\\Cargo.toml"},
      {"\\\\?\\UNC\\server\\share\\w", "\\\\server\\share\\w"},
      {"C:\\w", "C:\\w"},
      {"\\\\.\\C:\\w", "\\\\.\\C:\\w"},
      {"\\\\server\\share", "\\\\server\\share"},
  };
  for (const auto &[path, plain] : cases) {
    EXPECT_EQ(sys::plain_path(path), plain) << path;
    // The way back is checked only where a prefix was dropped. An input that was plain already,
    // such as C:\w, would come back with the prefix and not equal itself.
    if (plain != path) {
      EXPECT_EQ(sys::verbatim_path(plain), path) << plain;
    }
  }
}

// The join_path overload without a style must follow the platform, visible in whether the slash in
// a/b is converted.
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
