/*
 * Pins down how the version under [workspace.package] of a Cargo.toml text is checked, found, read
 * and rewritten. Tables of inputs and expected results drive set_version, find_version_line and
 * current_version on manifests held in memory. Failures are compared by their full message, so the
 * wording is part of what is tested. set_version judges the new value before it looks for the
 * line, which is why a bad value and a missing line can be told apart.
 */
#include "release/manifest_version.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ordel {
namespace {

// The escaped bytes are the UTF-8 form of an ellipsis, spelled out so that the compared message
// does not depend on the compiler's source character set.
const std::string k_missing =
    "no `version = \"\xE2\x80\xA6\"` in [workspace.package] of the root Cargo.toml";
// Expected when a version line exists but its value reads as nothing, as opposed to k_missing,
// where there is no such line.
const std::string k_empty = "empty [workspace.package] version";

// The value is echoed as it is, without escaping or trimming, so a rejected newline or blank shows
// up between the backquotes.
std::string not_a_version(const std::string &value) {
  return "`" + value + "` is not a version like 1.2.3 or 1.2.3-rc.1";
}

// Each value is tried twice: on a good manifest, where it must be written, and on an empty one,
// where the k_missing error proves that it passed the value check.
TEST(ManifestVersion, AcceptsCoreVersionsWithOptionalPreRelease) {
  // An identifier with a letter or hyphen may start with zeros (0d, 00a), since it is not numeric.
  // In 1.2.3-- the pre-release is a single hyphen. Core numbers go up to 2^64 - 1, which is
  // 18446744073709551615, while a numeric pre-release identifier may be larger than that.
  const std::vector<std::string> accepted = {
      "1.2.3",
      "0.0.0",
      "0.10.0",
      "10.20.30",
      "1.2.3-rc.1",
      "1.2.3-alpha-2",
      "1.2.3-0",
      "1.2.3--",
      "1.2.3-A.b-C.9",
      "1.2.3-rc-1-2",
      "1.2.3-0d",
      "1.2.3-00a",
      "1.2.3-rc.0",
      "1.2.3-rc.99999999999999999999999",
      "12345678901234567890.0.0",
      "18446744073709551615.18446744073709551615.18446744073709551615",
  };
  const std::string manifest = "[workspace.package]\nversion = \"0.1.0\"\n";
  for (const std::string &value : accepted) {
    auto text = set_version(manifest, value);
    // The assertion ends the test before a failed result is dereferenced below, and error() is
    // evaluated only when the assertion fails.
    ASSERT_TRUE(text) << value << ": " << text.error().message;
    EXPECT_EQ(*text, "[workspace.package]\nversion = \"" + value + "\"\n");
    // A valid value goes on to the search, which fails here.
    EXPECT_EQ(set_version("", value).error().message, k_missing) << value;
  }
}

// The empty manifest has no version line either, yet the error must still name the value, which
// shows that the value check comes first.
TEST(ManifestVersion, RejectsEverythingElseBeforeSearching) {
  // Build metadata is refused although semantic versioning allows it. Digits are ASCII only, and
  // blanks or a newline around the value are not trimmed away but make it invalid. A leading zero
  // is refused even where the number itself is small, as in the last case.
  const std::vector<std::string> rejected = {
      "01.2.3",
      "1.02.3",
      "1.2.03",
      "1.2",
      "1.2.3.4",
      "1..3",
      "1.2.3-",
      "1.2.3-rc.",
      "1.2.3-.rc",
      "1.2.3-rc..1",
      "1.2.3+build.5",
      "1.2.3-rc.1+build",
      "1.2.3-rc_1",
      "v1.2.3",
      " 1.2.3",
      "1.2.3 ",
      "",
      "1.2.x",
      "-1.2.3",
      "1.2.-3",
      "1.2.3-r c",
      "1.2.3-\xC3\xA9",
      "\xD9\xA1.2.3", // Arabic-Indic digit one
      "1.2.3\n",
      "1.2.3\xE3\x80\x80",
      // Cargo refuses these: numeric pre-release identifiers with a leading
      // zero, and numbers above 2^64 - 1.
      "1.2.3-rc.01",
      "1.2.3-00",
      "1.2.3-01.a",
      "18446744073709551616.0.0",
      "0.18446744073709551616.0",
      "0.0.99999999999999999999",
      "000000000000000000001.0.0",
  };
  const std::string manifest = "[workspace.package]\nversion = \"0.1.0\"\n";
  for (const std::string &value : rejected) {
    EXPECT_EQ(set_version(manifest, value).error().message, not_a_version(value)) << value;
    EXPECT_EQ(set_version("", value).error().message, not_a_version(value)) << value;
  }
  // Compares the helper with a fully spelled-out message, here for the empty value, so that the
  // checks above do not rest on the helper alone.
  EXPECT_EQ(not_a_version(""), "`` is not a version like 1.2.3 or 1.2.3-rc.1");
}

struct FindCase {
  std::string what;
  std::string manifest;
  std::optional<std::size_t> number; // empty: no version line
  // The whole line with its blanks but without the LF or CR LF that ends it. Not looked at when
  // number is empty.
  std::string text;
};

TEST(ManifestVersion, FindsTheFirstVersionLineOfTheWorkspacePackageTable) {
  const std::vector<FindCase> cases = {
      {"plain", "[workspace.package]\nversion = \"0.3.0\"\n", 1, "version = \"0.3.0\""},
      {"another table above",
       "[package]\nversion = \"9.9.9\"\n\n[workspace.package]\nversion = \"0.3.0\"\n", 4,
       "version = \"0.3.0\""},
      {"above every header", "version = \"1\"\n[workspace.package]\nversion = \"2\"\n", 2,
       "version = \"2\""},
      {"below another table", "[workspace.package]\nedition = \"2021\"\n[workspace]\nversion = 1\n",
       std::nullopt, ""},
      {"header with a comment", "[workspace.package] # shared\nversion = \"1\"\n", 1,
       "version = \"1\""},
      {"header with a bare comment", "[workspace.package]#\nversion = \"1\"\n", 1,
       "version = \"1\""},
      {"spaced header", "[ workspace.package ]\nversion = \"1\"\n", 1, "version = \"1\""},
      {"spaced dot, tabs, comment", "[\tworkspace . package\t] #[x]\nversion = \"1\"\n", 1,
       "version = \"1\""},
      {"byte order mark", "\xEF\xBB\xBF[workspace.package]\nversion = \"1\"\n", 1,
       "version = \"1\""},
      {"byte order mark not at the start", "\n\xEF\xBB\xBF[workspace.package]\nversion = \"1\"\n",
       std::nullopt, ""},
      {"header in capitals", "[Workspace.Package]\nversion = \"1\"\n", std::nullopt, ""},
      {"array of tables", "[[workspace.package]]\nversion = \"1\"\n", std::nullopt, ""},
      {"sub-table", "[workspace.package.metadata]\nversion = \"1\"\n", std::nullopt, ""},
      {"sub-table, spaced", "[workspace.package .x]\nversion = \"1\"\n", std::nullopt, ""},
      {"commented-out header", "# [workspace.package]\nversion = \"1\"\n", std::nullopt, ""},
      {"text after the header", "[workspace.package] x\nversion = \"1\"\n", std::nullopt, ""},
      {"longer names", "[workspaces.package]\nversion = 1\n[workspace.packages]\nversion = 2\n",
       std::nullopt, ""},
      {"a spaced header closes it",
       "[workspace.package]\n[ workspace.dependencies ]\nversion = \"1\"\n", std::nullopt, ""},
      {"indented header and line, Unicode blanks",
       " \t[workspace.package]\xC2\xA0\n\xE3\x80\x80version\t=\"1\" \n", 1,
       "\xE3\x80\x80version\t=\"1\" "},
      {"blank lines keep the table open", "[workspace.package]\n  \n\xE2\x80\xA8\n\nversion=1", 4,
       "version=1"},
      {"quoted key", "[workspace.package]\n\"version\" = \"1\"\n", std::nullopt, ""},
      {"longer keys",
       "[workspace.package]\nversions = \"1\"\nversion.workspace = true\nversion-x = 1\nversion\n",
       std::nullopt, ""},
      {"commented out", "[workspace.package]\n# version = \"1\"\n", std::nullopt, ""},
      {"second header opens again",
       "[workspace.package]\nedition = \"2021\"\n[workspace]\nversion = \"x\"\n"
       "[workspace.package]\nversion = \"2\"\n",
       5, "version = \"2\""},
      // A line inside a multi-line string is text, in cargo's reading.
      {"multi-line string",
       "[workspace.package]\ndescription = \"\"\"\nversion = \"fake\"\n\"\"\"\nversion = \"1\"\n",
       4, "version = \"1\""},
      {"literal multi-line string in an array, header inside",
       "[workspace.package]\nnotes = ['''\n[workspace.package]\r\nversion = '0'\n''']\n"
       "version = \"1\"\n",
       5, "version = \"1\""},
      {"multi-line string under another table",
       "[package]\ndescription = '''\n[workspace.package]\nversion = \"0\"'''\n", std::nullopt, ""},
      {"text that is no TOML keeps the line reading",
       "[workspace.package]\ndescription = \"\"\"\nversion = \"fake\"\n\"\"\"\nversion = 1.0 1\n",
       2, "version = \"fake\""},
      {"CR LF", "[workspace.package]\r\nversion = \"1\"\r\n", 1, "version = \"1\""},
      {"a CR alone does not cut", "[workspace.package]\rversion = \"1\"\n", std::nullopt, ""},
      {"CR kept when not before LF", "[workspace.package]\nversion = \"1\"\r", 1,
       "version = \"1\"\r"},
      {"empty", "", std::nullopt, ""},
  };
  for (const FindCase &c : cases) {
    auto line = find_version_line(c.manifest);
    // A case without a number must fail with k_missing, and the continue keeps the checks below
    // from dereferencing a result that holds an error.
    if (!c.number) {
      ASSERT_FALSE(line) << c.what;
      EXPECT_EQ(line.error().message, k_missing) << c.what;
      continue;
    }
    ASSERT_TRUE(line) << c.what;
    EXPECT_EQ(line->number, *c.number) << c.what;
    EXPECT_EQ(line->text, c.text) << c.what;
  }
}

// Two rules apply. A value that is one quoted string, followed by nothing but blanks or a comment,
// gives the content between its quotes. Any other shape gives the rest of the line, trimmed and
// with outer double quotes dropped.
TEST(ManifestVersion, ReadsAQuotedStringsContentOrTheTrimmedRest) {
  struct ReadCase {
    std::string line;
    std::string value; // empty: the empty-value error
  };
  const std::vector<ReadCase> cases = {
      {"version = \"0.3.0\"", "0.3.0"},
      {"version=\"0.3.0\"", "0.3.0"},
      {"version = '0.3.0'", "0.3.0"},
      {"version = \"0.3.0\" # x-release-please-version", "0.3.0"},
      {"version=\"0.3.0\"#x", "0.3.0"},
      {"  version  =  '0.3.0'\t# \"sync\" 'it'  ", "0.3.0"},
      {"version = \"0.3.0\"\xC2\xA0#", "0.3.0"},
      {"version = '0.3.0\"'", "0.3.0\""},
      {"version = '\\d'", "\\d"},
      // Other shapes keep the rule of trimming and dropping outer double quotes.
      {"version = \"0.3.0\" x", "0.3.0\" x"},
      {"version = '0.3.0' x", "'0.3.0' x"},
      {"version = \"0.\\u0033.0\"", "0.\\u0033.0"},
      {"version = \"0.3\"0\"", "0.3\"0"},
      {"version = '0.3.0", "'0.3.0"},
      {"version = \"\"\"1.0\"\"\"", "1.0"},
      {"version = 1.0", "1.0"},
      {"version = \"a=b\"", "a=b"},
      {"version = \" 1.0 \"", " 1.0 "},
      {"version = \"\"", ""},
      {"version = '' # none yet", ""},
      {"version = \"\"\"\"", ""},
      {"version =", ""},
      {"version = \t ", ""},
  };
  for (const ReadCase &c : cases) {
    // The tested line comes last and has no line ending. The version 9 under [package] is a decoy
    // that would come back if the table were ignored.
    auto value = current_version("[package]\nversion = \"9\"\n[workspace.package]\n" + c.line);
    if (c.value.empty()) {
      ASSERT_FALSE(value) << c.line;
      EXPECT_EQ(value.error().message, k_empty) << c.line;
    } else {
      ASSERT_TRUE(value) << c.line;
      EXPECT_EQ(*value, c.value) << c.line;
    }
  }
  // Without a version line in the right table the error is k_missing, not k_empty.
  EXPECT_EQ(current_version("[workspace]\nversion = \"1\"\n").error().message, k_missing);
}

// The line is rebuilt as version = "new" from its first column, so indentation and spacing around
// the equals sign are normalised. What follows a quoted value, blanks and comment alike, is kept
// as it stands.
TEST(ManifestVersion, RewritesOnlyTheVersionLineKeepingItsEnding) {
  struct RewriteCase {
    std::string what;
    std::string manifest;
    std::string expected; // after setting 2.0.0-rc.1
  };
  // The ending is taken from the line itself and not from the rest of the file, which the two
  // mixed cases check in both directions. In the commented case, '0.1.0' with three blanks and #
  // keep in sync becomes "2.0.0-rc.1" with the same three blanks and comment. After another shape,
  // such as "0.3.0" x # c, the comment goes too. An empty value can be replaced, though
  // current_version reports it as an error.
  const std::vector<RewriteCase> cases = {
      {"CR LF",
       "[package]\r\nname = \"velmora\"\r\n\r\n[workspace.package]\r\nversion = \"0.1.0\"\r\n"
       "edition = \"2021\"\r\n",
       "[package]\r\nname = \"velmora\"\r\n\r\n[workspace.package]\r\nversion = \"2.0.0-rc.1\"\r\n"
       "edition = \"2021\"\r\n"},
      {"mixed endings, LF on the line",
       "[workspace.package]\r\nversion = \"0.1.0\"\nedition = \"2021\"\r\n",
       "[workspace.package]\r\nversion = \"2.0.0-rc.1\"\nedition = \"2021\"\r\n"},
      {"mixed endings, CR LF on the line", "[workspace.package]\nversion = \"0.1.0\"\r\nx = 1",
       "[workspace.package]\nversion = \"2.0.0-rc.1\"\r\nx = 1"},
      {"no final LF", "[workspace.package]\nversion = \"0.1.0\"",
       "[workspace.package]\nversion = \"2.0.0-rc.1\""},
      {"a final CR without LF belongs to the line", "[workspace.package]\nversion = \"0.1.0\"\r",
       "[workspace.package]\nversion = \"2.0.0-rc.1\"\r"},
      {"two version lines", "[workspace.package]\nversion = \"0.1.0\"\nversion = \"0.2.0\"\n",
       "[workspace.package]\nversion = \"2.0.0-rc.1\"\nversion = \"0.2.0\"\n"},
      {"indented, spaced, commented",
       "[workspace.package]\n\t version  =  '0.1.0'   # keep in sync\nauthors = []\n",
       "[workspace.package]\nversion = \"2.0.0-rc.1\"   # keep in sync\nauthors = []\n"},
      {"a release tool's marker, CR LF",
       "[workspace.package]\r\nversion = \"0.3.0\" # x-release-please-version\r\n",
       "[workspace.package]\r\nversion = \"2.0.0-rc.1\" # x-release-please-version\r\n"},
      {"tight comment, trailing blanks", "[workspace.package]\nversion=\"0.3.0\"#x \t\n",
       "[workspace.package]\nversion = \"2.0.0-rc.1\"#x \t\n"},
      {"trailing blanks alone", "[workspace.package]\nversion = \"0.3.0\"  \n",
       "[workspace.package]\nversion = \"2.0.0-rc.1\"  \n"},
      {"another shape drops the rest", "[workspace.package]\nversion = \"0.3.0\" x # c\n",
       "[workspace.package]\nversion = \"2.0.0-rc.1\"\n"},
      {"byte order mark and spaced header stay",
       "\xEF\xBB\xBF[ workspace . package ] # shared\r\nversion = '0.1.0'\r\n",
       "\xEF\xBB\xBF[ workspace . package ] # shared\r\nversion = \"2.0.0-rc.1\"\r\n"},
      {"everything else byte for byte",
       "# caf\xC3\xA9  \n[package]\nversion   = \"9.9.9\"\t\n\n[workspace.package] \n"
       "edition=\"2021\"\nversion = \"\"\n\n[workspace.dependencies]\nx = { path = \"x\" }\n",
       "# caf\xC3\xA9  \n[package]\nversion   = \"9.9.9\"\t\n\n[workspace.package] \n"
       "edition=\"2021\"\nversion = \"2.0.0-rc.1\"\n\n[workspace.dependencies]\n"
       "x = { path = \"x\" }\n"},
      {"the same value", "[workspace.package]\nversion=\"2.0.0-rc.1\"\n",
       "[workspace.package]\nversion = \"2.0.0-rc.1\"\n"},
  };
  for (const RewriteCase &c : cases) {
    auto text = set_version(c.manifest, "2.0.0-rc.1");
    ASSERT_TRUE(text) << c.what;
    EXPECT_EQ(*text, c.expected) << c.what;
  }
  // An array of tables does not count as the table: the result is an error, and no version line is
  // added.
  EXPECT_EQ(set_version("[[workspace.package]]\nversion = \"1\"\n", "1.0.0").error().message,
            k_missing);
}

} // namespace
} // namespace ordel
