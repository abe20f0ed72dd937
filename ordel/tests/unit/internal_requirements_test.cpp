/*
 * Checks how the version requirements between workspace packages are moved to a new version inside
 * the text of a manifest. The text is scanned into values with their key paths, the dependencies
 * whose path leads to a known package directory are picked out, and edits for their versions are
 * made and applied. A requirement that cannot follow refuses the whole manifest. The scanner, the
 * test for packages that take the workspace version and the resolving of paths are also checked on
 * their own.
 */
#include "release/internal_requirements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "release/manifest_toml.h"
#include "sys/path.h"

namespace ordel {
namespace {

// The manifest of /ws/crates/mix with its requirements made to follow
// `version`, the packages in /ws/crates/model and /ws/crates/time taking
// the workspace version; or the refusal.
std::string followed(const std::string &manifest, const std::string &version = "0.4.0") {
  // When the scan fails, its error is the number of the line that could not be read.
  auto values = scan_toml(manifest);
  if (!values) {
    return "no TOML at line " + std::to_string(values.error());
  }
  StringViewSet dirs;
  dirs.insert("/ws/crates/model");
  dirs.insert("/ws/crates/time");
  // The path style is passed in, so these paths resolve alike on every host.
  const auto requirements =
      internal_requirements("/ws/crates/mix", *values, dirs, sys::PathStyle::posix);
  // The first argument is the name by which a refusal calls the manifest.
  auto edits = requirement_edits("mix/Cargo.toml", requirements, Version::parse(version).value());
  if (!edits) {
    return edits.error().message;
  }
  // The edits go into the same text that was scanned, so the tests compare the whole manifest,
  // with its comments, spacing and line ends, byte for byte.
  return apply_edits(manifest, *edits);
}

// Only the version number inside the quotes changes. The operator, the kind of quotes, the
// comments and the CRLF stay, and the new version is written in full even where the old one had
// two parts: `~0.3` becomes `~0.4.0`.
TEST(InternalRequirements, EveryFormFollowsByPath) {
  struct Case {
    std::string before;
    std::string after;
  };
  // The same dependency is written as an inline table, as a table of its own, with dotted keys,
  // under a target and in the workspace table. In the last case the description holds text that
  // looks like a dependency table; it must stay at 0.3 while the real entry after it moves.
  const std::vector<Case> cases = {
      {"[dependencies]\nvelmora-model = { path = \"../model\", version = \"0.3\" }\n",
       "[dependencies]\nvelmora-model = { path = \"../model\", version = \"0.4.0\" }\n"},
      // renamed, matched by its path and not its name
      {"[dependencies]\nm = { version = '=0.3.0' , package = \"x\", path = \"./../model/\" }\r\n",
       "[dependencies]\nm = { version = '=0.4.0' , package = \"x\", path = \"./../model/\" }\r\n"},
      {"[dev-dependencies.velmora-time]\npath = \"../time\" # here\nversion = \"~0.3\" # pinned\n",
       "[dev-dependencies.velmora-time]\npath = \"../time\" # here\nversion = \"~0.4.0\" # "
       "pinned\n"},
      {"[build-dependencies]\nt.version = \"^0.3\"\nt.path = \"/ws/crates/time\"\n",
       "[build-dependencies]\nt.version = \"^0.4.0\"\nt.path = \"/ws/crates/time\"\n"},
      {"[target.'cfg(unix)'.dependencies]\nt = { path = \"../time\", version = \"0.3.0\" }\n",
       "[target.'cfg(unix)'.dependencies]\nt = { path = \"../time\", version = \"0.4.0\" }\n"},
      {"[target.\"x86_64-pc-windows-gnu\".dependencies.\"t\"]\npath='../time'\nversion=\"0.3\"\n",
       "[target.\"x86_64-pc-windows-gnu\".dependencies.\"t\"]\npath='../"
       "time'\nversion=\"0.4.0\"\n"},
      {"\xEF\xBB\xBF[workspace.dependencies]\nt = { path = \"../time\", version = \"0.3\" }\n",
       "\xEF\xBB\xBF[workspace.dependencies]\nt = { path = \"../time\", version = \"0.4.0\" }\n"},
      // a multi-line value before, and an array of features inside the entry
      {"[package]\ndescription = \"\"\"\n[dependencies]\nt = { path = \"../time\", version = "
       "\"0.3\" }\n\"\"\"\n[dependencies]\nt = { path = \"../time\", features = [\n  \"a\", # x\n"
       "], version = \"0.3\" }\n",
       "[package]\ndescription = \"\"\"\n[dependencies]\nt = { path = \"../time\", version = "
       "\"0.3\" }\n\"\"\"\n[dependencies]\nt = { path = \"../time\", features = [\n  \"a\", # x\n"
       "], version = \"0.4.0\" }\n"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(followed(c.before), c.after);
  }
}

TEST(InternalRequirements, LeavesWhatDoesNotFollow) {
  // From /ws/crates/mix, `../../time` leads to /ws/time and `../own` to /ws/crates/own, and
  // neither is in the set. An entry with `workspace = true` is left alone even with a version
  // beside it.
  const std::vector<std::string> unchanged = {
      // a package with its own version, outside the workspace, or elsewhere
      "[dependencies]\nown = { path = \"../own\", version = \"1.0\" }\n",
      "[dependencies]\nserde = \"1.0\"\nlog = { version = \"0.4\" }\n",
      "[dependencies]\nt = { path = \"../../time\", version = \"0.3\" }\n",
      // path only, inherited, and a version of no dependency table
      "[dependencies]\nt = { path = \"../time\" }\n",
      "[dependencies]\nt = { path = \"../time\", workspace = true, version = \"0.3\" }\n",
      "[patch.crates-io]\nt = { path = \"../time\", version = \"0.3\" }\n",
      "[package]\nname = \"velmora-mix\"\nversion = \"0.3.0\"\n",
      // a range that the new version matches
      "[dependencies]\nt = { path = \"../time\", version = \">=0.3, <0.5\" }\n",
  };
  for (const std::string &manifest : unchanged) {
    EXPECT_EQ(followed(manifest), manifest);
  }
  // 0.4.0 lies outside `<0.4`, and a requirement of two bounds is refused, not rewritten. The
  // message names the manifest, the requirement and the key.
  EXPECT_EQ(followed("[dependencies]\nt = { path = \"../time\", version = \">=0.3, <0.4\" }\n"),
            "mix/Cargo.toml: the requirement `>=0.3, <0.4` of `t` cannot follow the version 0.4.0");
  // Refused before any edit is given, whatever comes first.
  EXPECT_EQ(followed("[dependencies]\nm = { path = \"../model\", version = \"0.3\" }\n"
                     "[dev-dependencies]\nt = { path = \"../time\", version = \"0.3.*\" }\n"),
            "mix/Cargo.toml: the requirement `0.3.*` of `t` cannot follow the version 0.4.0");
}

TEST(InternalRequirements, WhichPackagesTakeTheWorkspaceVersion) {
  // The first three are spellings of one key path, package.version.workspace. Its value must be
  // true, and the path must start at `package`: the same key under `workspace.package` does not
  // count.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"[package]\nname = \"a\"\nversion.workspace = true\n", true},
      {"[package]\nname = \"a\"\nversion = { workspace = true }\n", true},
      {"[package.version]\nworkspace = true\n", true},
      {"[package]\nversion = \"0.3.0\"\n", false},
      {"[package]\nversion.workspace = false\n", false},
      {"[workspace.package]\nversion.workspace = true\n", false},
  };
  for (const auto &[manifest, takes] : cases) {
    auto values = scan_toml(manifest);
    ASSERT_TRUE(values) << manifest;
    EXPECT_EQ(takes_workspace_version(*values), takes) << manifest;
  }
}

TEST(InternalRequirements, ScanReportsTheLineItCannotRead) {
  // An open string is reported on the line where it starts: the quote before `a` is never closed,
  // so the answer is 2 and not 3. The other cases are an open table header, a missing comma in an
  // inline table, an unknown escape and a second value on one line.
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"[package]\nname = \"a\nversion = 1\n", 2},
      {"a = 1\n\n[dependencies\n", 3},
      {"a = { b = 1 c = 2 }\n", 1},
      {"a = \"\\q\"\n", 1},
      {"a = 1 b\n", 1},
  };
  for (const auto &[manifest, line] : cases) {
    auto values = scan_toml(manifest);
    ASSERT_FALSE(values) << manifest;
    EXPECT_EQ(values.error(), line) << manifest;
  }
  // Only assignments count as values, so the header `[[bin]]` adds none and four remain. It lends
  // its name to the keys below it, followed by a `[]` part that marks a table array. A quoted key
  // part keeps its dot, so `a."b.c"` has two parts and not three.
  auto values =
      scan_toml("a.\"b.c\" = 'x'\n[[bin]]\nd = \"\\u00e9\\\"\"\ne = 1979-05-27 07:32:00Z\n"
                "x = \"\"\"a\"\"\"\"\n");
  ASSERT_TRUE(values);
  ASSERT_EQ(values->size(), 4u);
  // Up to two quotes before the closing ones belong to the string.
  EXPECT_EQ((*values)[3].text, "a\"");
  EXPECT_EQ((*values)[0].key, (std::vector<std::string>{"a", "b.c"}));
  EXPECT_EQ((*values)[1].key, (std::vector<std::string>{"bin", "[]", "d"}));
  EXPECT_EQ((*values)[1].text, "\xC3\xA9\"");
  EXPECT_EQ((*values)[2].kind, TomlValue::Kind::other);
}

// Paths are worked out from their text alone; the directories named here need not exist.
TEST(InternalRequirements, PathsResolveLexically) {
  using sys::PathStyle;
  EXPECT_EQ(sys::resolve_lexically(PathStyle::posix, "/ws/crates/mix", "../model/"),
            "/ws/crates/model");
  EXPECT_EQ(sys::resolve_lexically(PathStyle::posix, "/ws", "./crates//time/."), "/ws/crates/time");
  // An absolute second path replaces the base.
  EXPECT_EQ(sys::resolve_lexically(PathStyle::posix, "/ws", "/elsewhere/../x"), "/x");
  // A `..` at the root has nothing left to remove and stays there.
  EXPECT_EQ(sys::resolve_lexically(PathStyle::posix, "/", "../../x"), "/x");
  EXPECT_EQ(sys::resolve_lexically(PathStyle::windows, "C:\\ws\\crates\\mix", "../model"),
            "C:\\ws\\crates\\model");
  // Windows paths take either slash and come out with backslashes, and a path with its own drive
  // replaces the base.
  EXPECT_EQ(sys::resolve_lexically(PathStyle::windows, "C:\\ws", "D:/x/./y"), "D:\\x\\y");
  // Server and share together are the root of such a path. The first `..` removes `ws`, the second
  // has no effect.
  EXPECT_EQ(sys::resolve_lexically(PathStyle::windows, "\\\\srv\\share\\ws", "..\\..\\x"),
            "\\\\srv\\share\\x");
}

} // namespace
} // namespace ordel
