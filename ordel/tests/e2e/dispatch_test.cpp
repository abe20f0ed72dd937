// The dispatcher, the cargo runner and the cargo program, end to end.
#include <fstream>

#include "support/workspace.h"
#include "sys/sys_error.h"

namespace ordel::test {
namespace {

// What cargo has to receive for `parity`, one element per argument. k_parity_failed spells the
// same command as one line, so the two change together. That line says "cargo" even when CARGO
// names another program.
const std::vector<std::string> k_parity_args{"run", "-q",     "-p",      "velmora-cli",
                                             "--",  "parity", "--write", "docs/parity.md"};
const std::string k_parity_failed =
    child_failed_line("cargo run -q -p velmora-cli -- parity --write docs/parity.md");

using Dispatch = WorkspaceTest;

// The cases miss a command word by letter case, a suffix, a blank, an option form or emptiness. In
// the last one a valid word comes second, which does not count: the first argument alone picks the
// command.
TEST_F(Dispatch, AnythingButAnExactCommandWordIsAUsageError) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"CI"}, {"ci2"}, {" ci"}, {"ci "}, {"--help"}, {"-h"}, {"help"}, {""}, {"ordel", "ci"},
  };
  for (const auto &args : cases) {
    const Outcome outcome = ordel(args);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, k_usage);
    EXPECT_EQ(outcome.status, 1);
  }
  // Nothing clears the call log between the cases, so one check covers them all.
  EXPECT_TRUE(calls().empty());
}

TEST_F(Dispatch, ParityRunsCargoInTheWorkspaceRoot) {
  respond("cargo", "cargo's output\n", "cargo's warning\n", "0");
  // Words after `parity` are accepted and dropped: k_parity_args, compared below, holds neither of
  // these two.
  EXPECT_EQ(ordel({"parity", "ignored", "--words"}),
            (Outcome{"cargo's output\n", "cargo's warning\n", 0}));
  EXPECT_EQ(calls(), (std::vector<Call>{{"cargo", root().string(), k_parity_args}}));
}

TEST_F(Dispatch, ParityFailsWhenCargoDoesNotExitWithZero) {
  // Cargo's own status is not passed on: 101 ends in status 1 just as 1 does, with the same error
  // line.
  for (const std::string exit : {"1", "101", "signal"}) {
    respond("cargo", "", "", exit);
    const Outcome outcome = ordel({"parity"});
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, k_parity_failed) << exit;
    EXPECT_EQ(outcome.status, 1);
  }
}

TEST_F(Dispatch, CargoProgramComesFromCargoWhenSetAndUnicode) {
  install_fake("other-cargo");
  // A file that is found but cannot be run. Without the execute bit, a POSIX start fails with
  // error 13 instead of "program not found".
  const fs::path plain = tool("plain-file");
  std::ofstream(plain) << "not a program";
  fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
  struct CargoCase {
    std::optional<std::string> cargo;
    std::string program_run; // empty: nothing starts
    std::string err;
  };
  // Unset and not Unicode both fall back to "cargo", but an empty value does not: it is taken as a
  // path and refused. A bare name is looked up on the search path.
  const std::vector<CargoCase> cases = {
      {std::nullopt, "cargo", k_parity_failed},
      // A path without ".exe" on Windows, where it is added.
      {(tools() / "other-cargo").string(), "other-cargo", k_parity_failed},
      {"other-cargo", "other-cargo", k_parity_failed},
      {"", "", "ordel: program path has no file name\n"},
      {"no-such-cargo", "", "ordel: program not found\n"},
      {k_not_unicode, "cargo", k_parity_failed},
#ifdef _WIN32
      {tools().string() + "\\", "", "ordel: program path has no file name\n"},
      {plain.string(), "", "ordel: " + sys::os_error(193).text + "\n"}, // not a valid program
#else
      {plain.string(), "", "ordel: Permission denied (os error 13)\n"},
#endif
  };
  // Both fakes fail with 7, so k_parity_failed proves that the program started and ended; a failed
  // start gives a different line. Hence every row expects status 1.
  respond("cargo", "", "", "7");
  respond("other-cargo", "", "", "7");
  for (const CargoCase &c : cases) {
    fs::remove(fake_dir() / "calls.log");
    // A named object, so that the variable stays set while ordel runs below.
    ScopedEnv cargo("CARGO", c.cargo);
    const Outcome outcome = ordel({"parity"});
    EXPECT_EQ(outcome.err, c.err) << c.cargo.value_or("(unset)");
    EXPECT_EQ(outcome.status, 1);
    const std::vector<Call> made = calls();
    if (c.program_run.empty()) {
      EXPECT_TRUE(made.empty());
    } else {
      ASSERT_EQ(made.size(), 1u);
      EXPECT_EQ(made[0].program, c.program_run);
    }
  }
}

TEST_F(Dispatch, CargoMissingFromTheSearchPath) {
  fs::remove(tool("cargo"));
  // The search path is narrowed to the fakes' directory, or a cargo installed on the machine could
  // be found instead.
  ScopedEnv path("PATH", tools().string());
  const Outcome outcome = ordel({"parity"});
  EXPECT_EQ(outcome.err, "ordel: program not found\n");
  EXPECT_EQ(outcome.status, 1);
}

TEST_F(Dispatch, CurrentDirectoryIsNeverSearched) {
  // A working copy of the fake, so that a search of the current directory would start it and leave
  // a call in the log.
  fs::copy_file(tool("cargo"), elsewhere() / tool("here-only").filename());
  ScopedEnv cargo("CARGO", "here-only");
  const Outcome outcome = ordel({"parity"}, elsewhere());
  EXPECT_EQ(outcome.err, "ordel: program not found\n");
  EXPECT_TRUE(calls().empty());
}

TEST_F(Dispatch, MissingWorkspaceRootFailsTheStart) {
  // Cargo itself is still there; what fails is entering its working directory. The system's own
  // text tells this apart from a missing program, which ordel reports as "program not found".
  fs::remove_all(root());
  const Outcome outcome = ordel({"parity"});
#ifdef _WIN32
  EXPECT_EQ(outcome.err, "ordel: " + sys::os_error(267).text + "\n"); // invalid directory name
#else
  EXPECT_EQ(outcome.err, "ordel: No such file or directory (os error 2)\n");
#endif
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(calls().empty());
}

// A task runner acts on its own workspace from anywhere in it or outside
// every workspace, and refuses to run inside another one.
TEST_F(Dispatch, RefusesToRunInsideAnotherWorkspace) {
  write("Cargo.toml", "[workspace]\nmembers = []\n");
  fs::create_directories(root() / "crates/mix");
  EXPECT_EQ(ordel({"parity"}, root() / "crates/mix").status, 0);
  EXPECT_EQ(ordel({"parity"}, elsewhere()).status, 0);
  const fs::path other = elsewhere() / "other";
  fs::create_directories(other / "crates/mix");
  std::ofstream(other / "Cargo.toml") << "[workspace]\nmembers = [\"crates/mix\"]\n";
  std::ofstream(other / "crates/mix/Cargo.toml") << "[package]\nname = \"mix\"\n";
  // Drops the calls of the two runs that succeeded above, which would otherwise fail the last
  // check.
  reset_fakes();
  const Outcome outcome = ordel({"parity"}, other / "crates/mix");
  // The message prints resolved paths, so the expected ones go through canonical() too; a
  // temporary directory reached through a link would not match otherwise.
  EXPECT_EQ(outcome, (Outcome{"",
                              "ordel: this task runner belongs to the workspace at " +
                                  fs::canonical(root()).string() + ", not to the one at " +
                                  fs::canonical(other).string() + " around the current directory\n",
                              1}));
  EXPECT_TRUE(calls().empty());
}

// The manifests are read as cargo reads them: a root header with blanks or
// after a byte order mark is this workspace, a member whose text holds
// "[workspace]" in a string declares none, and another workspace declared
// by dotted keys alone is still another one.
TEST_F(Dispatch, ReadsWorkspaceTablesAsCargoDoes) {
  for (const std::string &root_manifest :
       {std::string("[ workspace ]\nmembers = [\"crates/mix\"]\n"),
        std::string("\xEF\xBB\xBF[workspace]\nmembers = [\"crates/mix\"]\n")}) {
    write("Cargo.toml", root_manifest);
    // The description is a multi-line string with a line that reads exactly `[workspace]`. A
    // search by lines would take crates/mix for another workspace and refuse to run.
    write("crates/mix/Cargo.toml",
          "[package]\nname = \"mix\"\ndescription = \"\"\"\n[workspace]\n\"\"\"\n");
    EXPECT_EQ(ordel({"parity"}, root() / "crates/mix"), (Outcome{"", "", 0})) << root_manifest;
  }
  const fs::path other = elsewhere() / "other";
  fs::create_directories(other);
  std::ofstream(other / "Cargo.toml") << "workspace.members = []\n";
  EXPECT_EQ(ordel({"parity"}, other).status, 1);
}

TEST_F(Dispatch, ArgumentThatIsNotUnicodeIsAnError) {
  const Outcome outcome = ordel({"parity", "caf" + k_not_unicode});
  // Refused although `parity` ignores further words. The message keeps "caf" and shows the invalid
  // part as U+FFFD, the three bytes EF BF BD.
  EXPECT_EQ(outcome.err, "ordel: argument is not valid Unicode: caf\xEF\xBF\xBD\n");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(calls().empty());
}

} // namespace
} // namespace ordel::test
