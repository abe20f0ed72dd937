// `ordel version` and `ordel version set` against the test's own workspace.
#include <algorithm>
#include <fstream>
#include <functional>

#include "release/set_record.h"
#include "support/error_texts.h"
#include "support/workspace.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include "support/private_mount.h"
#endif

namespace ordel::test {
namespace {

const std::string k_usage_version = "ordel: usage: cargo ordel version [set X.Y.Z[-pre]]\n";

// A root manifest whose workspace version line is `line`.
std::string manifest_with(const std::string &line) {
  return "# the velmora workspace\r\n[package]\nname = \"velmora\"\nversion = \"9.9.9\"\n\n"
         "[workspace.package]\n" +
         line + "\nedition = \"2021\"\n";
}

// A release tool's marker after the value stays where it was.
const std::string k_old_manifest =
    manifest_with("  version =  \"0.3.0\"\t# x-release-please-version");
const std::string k_new_manifest =
    manifest_with("version = \"1.4.0-rc.1\"\t# x-release-please-version");

class Version : public WorkspaceTest {
protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    respond_root_metadata();
  }
  static fs::path manifest() {
    return root() / "Cargo.toml";
  }
  // The temporary manifests left in `dir`.
  static std::vector<std::string> temporaries(const fs::path &dir) {
    std::vector<std::string> names = listing(dir);
    std::erase_if(names, [](const std::string &name) {
      return !name.starts_with("Cargo.toml.ordel-version-");
    });
    return names;
  }
  // The record of a set of this checkout in progress.
  static fs::path record_path() {
    return root() / "target" / record_name(checkout_tag(fs::canonical(root()).string()));
  }
  // "{what} {path}: {error}" as the error line.
  static std::string error_line(const std::string &what, const fs::path &path,
                                const std::string &error) {
    return "ordel: " + what + " " + path.string() + ": " + error + "\n";
  }
};

TEST_F(Version, ShowsTheWorkspaceVersion) {
  write("Cargo.toml", k_old_manifest);
  const Outcome outcome = ordel({"version"});
  EXPECT_EQ(outcome.out, "0.3.0\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(calls().empty());
  EXPECT_FALSE(fs::exists(root() / "target"));
}

TEST_F(Version, ReadsTheManifestBeforeLookingAtTheArguments) {
  const std::vector<std::vector<std::string>> arg_lists = {
      {"set"}, {"set", "1.0.0", "2.0.0"}, {"SET", "1.0.0"}, {"1.0.0"}, {"show"}, {"", ""},
  };
  struct ReadCase {
    std::string layout; // "file", "missing", "directory" or "latin-1"
    std::string err;    // for a bad argument list
  };
  const std::vector<ReadCase> cases = {
      {"file", k_usage_version},
      {"missing", error_line("read", manifest(), k_not_found)},
      {"directory", error_line("read", manifest(), k_is_directory)},
      {"latin-1", error_line("read", manifest(), "stream did not contain valid UTF-8")},
  };
  for (const ReadCase &c : cases) {
    fs::remove_all(manifest());
    if (c.layout == "file") {
      write("Cargo.toml", k_old_manifest);
    } else if (c.layout == "directory") {
      fs::create_directories(manifest());
    } else if (c.layout == "latin-1") {
      write("Cargo.toml", "[workspace.package]\nversion = \"0.3.0\"\n# caf\xE9\n");
    }
    std::vector<std::vector<std::string>> runs = arg_lists;
    if (c.layout != "file") {
      runs.emplace_back();
      runs.push_back({"set", "1.0.0"});
    }
    for (const std::vector<std::string> &args : runs) {
      std::vector<std::string> command{"version"};
      command.insert(command.end(), args.begin(), args.end());
      const Outcome outcome = ordel(command);
      EXPECT_EQ(outcome.out, "");
      EXPECT_EQ(outcome.err, c.err) << c.layout << " " << args.size();
      EXPECT_EQ(outcome.status, 1);
    }
  }
  EXPECT_TRUE(calls().empty());
  EXPECT_FALSE(fs::exists(root() / "target"));
}

TEST_F(Version, RefusesBeforeTouchingTheDisk) {
  struct RefusalCase {
    std::string manifest;
    std::vector<std::string> args;
    std::string err;
  };
  const std::string missing =
      "ordel: no `version = \"\xE2\x80\xA6\"` in [workspace.package] of the root Cargo.toml\n";
  const std::string no_line = "[workspace.package.metadata]\nversion = \"0.3.0\"\n";
  const std::string empty = manifest_with("version = \"\"");
  const std::vector<RefusalCase> cases = {
      {no_line, {"version"}, missing},
      {no_line, {"version", "set", "1.0.0"}, missing},
      {no_line, {"version", "set", "1.0"}, missing},
      {empty, {"version"}, "ordel: empty [workspace.package] version\n"},
      {empty, {"version", "set", "1.0.0"}, "ordel: empty [workspace.package] version\n"},
      {k_old_manifest,
       {"version", "set", "1.2"},
       "ordel: `1.2` is not a version like 1.2.3 or 1.2.3-rc.1\n"},
      {k_old_manifest,
       {"version", "set", "v1.0.0"},
       "ordel: `v1.0.0` is not a version like 1.2.3 or 1.2.3-rc.1\n"},
      {k_old_manifest,
       {"version", "set", "1.2.3-rc.01"},
       "ordel: `1.2.3-rc.01` is not a version like 1.2.3 or 1.2.3-rc.1\n"},
  };
  for (const RefusalCase &c : cases) {
    write("Cargo.toml", c.manifest);
    const Outcome outcome = ordel(c.args);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(read(manifest()), c.manifest);
  }
  EXPECT_TRUE(calls().empty());
  EXPECT_FALSE(fs::exists(root() / "target"));
}

// cargo's answer to which manifests belong to the workspace is asked for
// first (the fake cargo's names the root manifest alone), the
// manifest is rewritten, then cargo updates the lock file offline, or
// online when that fails; cargo's output comes before the report.
TEST_F(Version, SetRewritesTheManifestAndUpdates) {
  const std::vector<std::string> metadata{"metadata", "--format-version", "1", "--no-deps"};
  const std::vector<std::string> offline{"update", "--workspace", "--offline"};
  const std::vector<std::string> online{"update", "--workspace"};
  struct UpdateCase {
    std::string what;
    std::function<void()> arrange;
    Outcome expected;
    std::vector<std::vector<std::string>> runs;
  };
  const std::vector<UpdateCase> cases = {
      {"offline",
       [] { respond("cargo-update", "cargo's output\n", "    Updating velmora\n", "0"); },
       {"cargo's output\nversion: 0.3.0 -> 1.4.0-rc.1\n", "    Updating velmora\n", 0},
       {metadata, offline}},
      {"online after a failed offline run",
       [] {
         respond("cargo update --workspace --offline", "offline out\n", "offline err\n", "101");
         respond("cargo-update", "online out\n", "online err\n", "0");
       },
       {"offline out\nonline out\nversion: 0.3.0 -> 1.4.0-rc.1\n", "offline err\nonline err\n", 0},
       {metadata, offline, online}},
  };
  for (const UpdateCase &c : cases) {
    SCOPED_TRACE(c.what);
    reset_fakes();
    respond_root_metadata();
    write("Cargo.toml", k_old_manifest);
    c.arrange();
    EXPECT_EQ(ordel({"version", "set", "1.4.0-rc.1"}), c.expected);
    EXPECT_EQ(read(manifest()), k_new_manifest);
    EXPECT_EQ(temporaries(root() / "target"), std::vector<std::string>{});
    std::vector<Call> expected_calls;
    for (const std::vector<std::string> &args : c.runs) {
      expected_calls.push_back({"cargo", root().string(), args});
    }
    EXPECT_EQ(calls(), expected_calls);
  }
}

// A failed update comes after the manifest was replaced, and is not rolled
// back; when cargo cannot name the workspace's manifests, nothing is
// written, since the root's version alone would leave the members'
// requirements behind. The metadata's failure reads as in `layers`.
TEST_F(Version, CargoFailures) {
  install_fake("other-cargo");
  struct CargoCase {
    std::string what;
    std::function<void()> arrange;
    std::string err;
    std::size_t runs;
    bool written;
  };
  const std::vector<CargoCase> cases = {
      {"both runs fail", [] { respond("cargo-update", "", "", "101"); },
       child_failed_line("cargo update --workspace"), 3, true},
#ifndef _WIN32
      {"killed", [] { respond("cargo-update", "", "", "signal"); },
       child_failed_line("cargo update --workspace"), 3, true},
#endif
      {"CARGO names another program",
       [] {
         set_env("CARGO", "other-cargo");
         respond_root_metadata("other-cargo");
         respond("other-cargo-update", "", "", "1");
       },
       child_failed_line("cargo update --workspace"), 3, true},
      {"a member cargo cannot parse",
       [] {
         respond("cargo-metadata", "",
                 "error: failed to parse manifest at `/w/crates/time/Cargo.toml`\n\n"
                 "Caused by:\n  TOML parse error\n",
                 "101");
       },
       child_failed_line("cargo metadata --format-version 1 --no-deps",
                         "error: failed to parse manifest at `/w/crates/time/Cargo.toml`\n\n"
                         "Caused by:\n  TOML parse error"),
       1, false},
      {"metadata that does not read", [] { respond("cargo-metadata", "{\"packages\": 1}"); },
       "ordel: no workspace root and member manifests in cargo's metadata\n", 1, false},
      {"CARGO empty", [] { set_env("CARGO", ""); }, "ordel: program path has no file name\n", 0,
       false},
      {"cargo missing",
       [] {
         fs::remove(tool("cargo"));
         set_env("PATH", tools().string());
       },
       "ordel: program not found\n", 0, false},
  };
  for (const CargoCase &c : cases) {
    write("Cargo.toml", k_old_manifest);
    fs::remove(fake_dir() / "calls.log");
    respond_root_metadata();
    // The case that narrows PATH comes last, so PATH needs no restoring.
    c.arrange();
    const Outcome outcome = ordel({"version", "set", "1.4.0-rc.1"});
    set_env("CARGO", std::nullopt);
    EXPECT_EQ(outcome.out, "") << c.what;
    EXPECT_EQ(outcome.err, c.err) << c.what;
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(read(manifest()), c.written ? k_new_manifest : k_old_manifest) << c.what;
    EXPECT_EQ(temporaries(root() / "target"), std::vector<std::string>{}) << c.what;
    EXPECT_EQ(calls().size(), c.runs) << c.what;
  }
}

TEST_F(Version, SettingTheSameValueStillRewritesAndUpdates) {
  write("Cargo.toml", k_old_manifest);
  const Outcome outcome = ordel({"version", "set", "0.3.0"});
  EXPECT_EQ(outcome.out, "version: 0.3.0 -> 0.3.0\n");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(read(manifest()), manifest_with("version = \"0.3.0\"\t# x-release-please-version"));
  EXPECT_EQ(calls().size(), 2u);
}

// What an earlier run or anyone else left in the scratch directory, under
// any name, is no file of this run's: it stays as it was, and the run
// leaves only its lock file there.
TEST_F(Version, EntriesInTheScratchDirectoryAreLeftAlone) {
  write("Cargo.toml", k_old_manifest);
  write("target/Cargo.toml.ordel-version", "left by an earlier run\n");
  write("target/notes.txt", "keep me\n");
  fs::create_directories(root() / "target/Cargo.toml.ordel-version-dir");
#ifndef _WIN32
  fs::create_symlink(root() / "target/notes.txt", root() / "target/Cargo.toml.ordel-version-0");
  ASSERT_EQ(::mkfifo((root() / "target/Cargo.toml.ordel-version.fifo").c_str(), 0600), 0);
#endif
  std::vector<std::string> expected = listing(root() / "target");
#ifdef _WIN32
  expected.emplace_back("ordel-version.lock");
  std::sort(expected.begin(), expected.end());
#endif
  const Outcome outcome = ordel({"version", "set", "1.4.0-rc.1"});
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(read(manifest()), k_new_manifest);
  EXPECT_EQ(listing(root() / "target"), expected);
  EXPECT_EQ(read(root() / "target/Cargo.toml.ordel-version"), "left by an earlier run\n");
  EXPECT_EQ(read(root() / "target/notes.txt"), "keep me\n");
}

// A record renames nothing by itself. One that no set writes (naming a
// file outside the workspace, not a whole record) is reported in one line,
// what it holds escaped, and the set sets the version from the manifests
// as they are; one that names a file which is no manifest, or of a root
// elsewhere (a moved checkout), is taken on, and no file but the manifest
// changes. `version` says that a set is pending for a record that the set
// takes on, and for no other.
TEST_F(Version, ACraftedRecordRenamesNothing) {
  const fs::path victim = elsewhere() / "victim.txt";
  const std::string own_root = fs::canonical(root()).string();
  const std::string pending =
      "an interrupted `version set 9.0.0\\n` is unfinished: the next `cargo ordel version set` "
      "finishes it\n";
  const auto record = [&](const std::string &record_root, const std::string &path) {
    return record_text({record_root,
                        "9.0.0\n",
                        {{path, {"workspace", "package", "version"}, "0.3.0", "keep me"}}});
  };
  struct Case {
    std::string record;
    std::string fault;
  };
  const std::vector<Case> cases = {
      {record(own_root, "../elsewhere/victim.txt"),
       "it names ../elsewhere/victim.txt, which is no manifest of this workspace"},
      {record(own_root, victim.string() + "\x1b"),
       "it names " + victim.string() + "\\x1b, which is no manifest of this workspace"},
      {record(own_root, "target/notes.txt"), ""},
      {record("/another/checkout", "Cargo.toml"), ""},
      {"Cargo.toml target/Cargo.toml.ordel-version-0\n", "it is no whole record of a version set"},
  };
  for (const Case &c : cases) {
    write("Cargo.toml", k_old_manifest);
    write(victim, "keep me\n");
    write("target/notes.txt", "keep me\n");
    write(record_path(), c.record);
    EXPECT_EQ(ordel({"version"}).err, c.fault.empty() ? pending : "");
    const std::string ignored = c.fault.empty() ? ""
                                                : "ignoring " + record_path().string() + ": " +
                                                      c.fault + "; nothing was renamed by it\n";
    EXPECT_EQ(ordel({"version", "set", "1.4.0-rc.1"}),
              (Outcome{"version: 0.3.0 -> 1.4.0-rc.1\n", ignored, 0}));
    EXPECT_EQ(read(manifest()), k_new_manifest);
    EXPECT_EQ(read(victim), "keep me\n");
    EXPECT_EQ(read(root() / "target/notes.txt"), "keep me\n");
    EXPECT_FALSE(fs::exists(record_path()));
  }
}

TEST_F(Version, ScratchDirectoryOrTemporaryFileInTheWay) {
  struct BlockedCase {
    fs::path in_the_way;
    bool directory;
    std::string err;
  };
  const std::vector<BlockedCase> cases = {
      {root() / "target", false, error_line("create", root() / "target", k_exists)},
#ifdef _WIN32
      {root() / "target" / "ordel-version.lock", true,
       error_line("lock", root() / "target" / "ordel-version.lock", k_is_directory)},
#endif
      {record_path(), true, error_line("read", record_path(), k_is_directory)},
  };
  for (const BlockedCase &c : cases) {
    fs::remove_all(root() / "target");
    write("Cargo.toml", k_old_manifest);
    if (c.directory) {
      fs::create_directories(c.in_the_way);
    } else {
      write(c.in_the_way.filename(), "a file");
    }
    const Outcome outcome = ordel({"version", "set", "1.4.0-rc.1"});
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(read(manifest()), k_old_manifest);
    EXPECT_EQ(fs::is_directory(c.in_the_way), c.directory);
  }
  EXPECT_TRUE(calls().empty());
}

#ifndef _WIN32
TEST_F(Version, KeepsTheManifestsPermissionBits) {
  for (const fs::perms mode : {fs::perms(0600), fs::perms(0751), fs::perms(0664)}) {
    write("Cargo.toml", k_old_manifest);
    fs::permissions(manifest(), mode);
    ASSERT_EQ(ordel({"version", "set", "1.4.0-rc.1"}).status, 0);
    EXPECT_EQ(read(manifest()), k_new_manifest);
    EXPECT_EQ(fs::status(manifest()).permissions(), mode);
  }
}

// `target` as a link to another file system, as with a tmpfs or a CI cache
// volume: no rename joins the two, so the new manifest is written beside
// the old one and renamed from there.
TEST_F(Version, TargetOnAnotherFileSystem) {
  const fs::path other = other_file_system();
  if (other.empty()) {
    GTEST_SKIP() << "/dev/shm is not another file system here";
  }
  fs::create_directory_symlink(other, root() / "target");
  write("Cargo.toml", k_old_manifest);
  fs::permissions(manifest(), fs::perms(0640));
  const std::vector<std::string> root_before = listing(root());
  const Outcome outcome = ordel({"version", "set", "1.4.0-rc.1"});
  EXPECT_EQ(outcome.out, "version: 0.3.0 -> 1.4.0-rc.1\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(read(manifest()), k_new_manifest);
  EXPECT_EQ(fs::status(manifest()).permissions(), fs::perms(0640));
  EXPECT_EQ(listing(root()), root_before);
  EXPECT_EQ(listing(other), std::vector<std::string>{});
  EXPECT_EQ(calls().size(), 2u);

  // Where the file cannot be written beside the manifest, the manifest
  // stays and nothing is left behind.
  write("Cargo.toml", k_old_manifest);
  const PrivateMount read_only = PrivateMount::read_only(root());
  if (!read_only.failure().empty()) {
    fs::remove_all(other);
    GTEST_SKIP() << "no read-only workspace: " << read_only.failure();
  }
  const Outcome refused = ordel({"version", "set", "2.0.0"});
  EXPECT_EQ(refused.out, "");
  const std::string prefix = "ordel: write " + (root() / "Cargo.toml.ordel-version-").string();
  const std::string suffix = ": Read-only file system (os error 30)\n";
  EXPECT_TRUE(refused.err.starts_with(prefix) && refused.err.ends_with(suffix) &&
              refused.err.size() == prefix.size() + 33 + suffix.size())
      << refused.err;
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(read(manifest()), k_old_manifest);
  EXPECT_EQ(listing(root()), root_before);
  EXPECT_EQ(listing(other), std::vector<std::string>{});
  fs::remove_all(other);
}

// Run as root on a checkout that belongs to someone else (a container with
// the checkout mounted), the new manifest still belongs to its owner.
TEST_F(Version, KeepsTheManifestsOwnerAndGroup) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root may give a file to another user";
  }
  write("Cargo.toml", k_old_manifest);
  ASSERT_EQ(::chown(manifest().c_str(), 4242, 4343), 0);
  fs::permissions(manifest(), fs::perms(0664));
  ASSERT_EQ(ordel({"version", "set", "1.4.0-rc.1"}).status, 0);
  EXPECT_EQ(read(manifest()), k_new_manifest);
  struct stat info {};
  ASSERT_EQ(::stat(manifest().c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 4242u);
  EXPECT_EQ(info.st_gid, 4343u);
  EXPECT_EQ(info.st_mode & 07777, 0664u);
}
#endif

// Debian's cargo reads the manifests as the workspace's toolchain does.
const fs::path k_debian_cargo = "/usr/bin/cargo";

// A workspace whose one member takes the workspace version; the root
// manifest is left to the test.
class VersionWithCargo : public Version {
protected:
  void SetUp() override {
    Version::SetUp();
#ifdef _WIN32
    GTEST_SKIP() << "the real tool is a Linux program here";
#endif
    if (!fs::exists(k_debian_cargo)) {
      GTEST_SKIP() << "Debian's cargo is not installed at " << k_debian_cargo;
    }
    write("crates/time/Cargo.toml",
          "[package]\nname = \"velmora-time\"\nversion.workspace = true\n");
    write("crates/time/src/lib.rs", "");
  }

  // The member's version as cargo reads it, or nothing when cargo refuses
  // the manifest.
  static std::optional<std::string> cargo_reads() {
    const Outcome outcome = run(
        k_debian_cargo, {"metadata", "--no-deps", "--offline", "--format-version", "1"}, root());
    if (outcome.status != 0) {
      return std::nullopt;
    }
    const std::string key = "\"name\":\"velmora-time\",\"version\":\"";
    const std::size_t start = outcome.out.find(key);
    if (start == std::string::npos) {
      return "(no version in cargo's metadata)";
    }
    const std::size_t value = start + key.size();
    return outcome.out.substr(value, outcome.out.find('"', value) - value);
  }

  static inline const std::string k_workspace =
      "[workspace]\nmembers = [\"crates/time\"]\n\n[workspace.package]\n";
};

// Cargo reads every value that `version set` writes, and refuses the values
// that `version set` refuses for cargo's sake: leading zeros in numeric
// pre-release identifiers and numbers above 2^64 - 1.
TEST_F(VersionWithCargo, AgreesWithCargoOnVersionValues) {
  struct ValueCase {
    std::string value;
    bool accepted;
  };
  const std::vector<ValueCase> cases = {
      {"0.0.0", true},
      {"1.2.3-rc.0", true},
      {"1.2.3-0d", true},
      {"1.2.3-00a", true},
      {"1.2.3--", true},
      {"1.2.3-alpha-2.x.7", true},
      {"1.2.3-rc.99999999999999999999999", true},
      {"18446744073709551615.18446744073709551615.18446744073709551615", true},
      {"1.2.3-rc.01", false},
      {"1.2.3-00", false},
      {"1.2.3-0.01", false},
      {"18446744073709551616.0.0", false},
      {"0.99999999999999999999.0", false},
      {"0.0.100000000000000000000", false},
  };
  for (const ValueCase &c : cases) {
    SCOPED_TRACE(c.value);
    write("Cargo.toml", k_workspace + "version = \"0.3.0\"\n");
    const Outcome outcome = ordel({"version", "set", c.value});
    if (c.accepted) {
      EXPECT_EQ(outcome.status, 0) << outcome.err;
      EXPECT_EQ(cargo_reads(), c.value);
    } else {
      EXPECT_EQ(outcome.err,
                "ordel: `" + c.value + "` is not a version like 1.2.3 or 1.2.3-rc.1\n");
      EXPECT_EQ(outcome.status, 1);
      // Written by hand, cargo refuses it as well.
      write("Cargo.toml", k_workspace + "version = \"" + c.value + "\"\n");
      EXPECT_EQ(cargo_reads(), std::nullopt);
    }
  }
}

// Header, comment and quote shapes that cargo reads are read alike and
// rewritten with their surroundings in place, cargo's metadata and update
// included.
TEST_F(VersionWithCargo, ReadsAndSetsTheShapesCargoReads) {
  const ScopedEnv cargo("CARGO", k_debian_cargo.string());
  const std::string members = "[workspace]\nmembers = [\"crates/time\"]\n";
  struct ShapeCase {
    std::string manifest;
    std::string expected; // after setting 0.4.0
  };
  const std::vector<ShapeCase> cases = {
      {members + "[workspace.package] # shared settings\nversion = \"0.3.0\" # "
                 "x-release-please-version\n",
       members + "[workspace.package] # shared settings\nversion = \"0.4.0\" # "
                 "x-release-please-version\n"},
      {"\xEF\xBB\xBF[ workspace.package ]\r\nversion = '0.3.0'\r\n\r\n" + members,
       "\xEF\xBB\xBF[ workspace.package ]\r\nversion = \"0.4.0\"\r\n\r\n" + members},
      {members + "[workspace . package]\n  version='0.3.0'\t#x\n",
       members + "[workspace . package]\nversion = \"0.4.0\"\t#x\n"},
      {members + "[workspace.package]\nversion=\"0.3.0\"#x\n",
       members + "[workspace.package]\nversion = \"0.4.0\"#x\n"},
      // A version line inside a multi-line string is the string's text.
      {members + "[workspace.package]\ndescription = \"\"\"\nversion = \"9.9.9\"\n\"\"\"\n"
                 "version = \"0.3.0\"\n",
       members + "[workspace.package]\ndescription = \"\"\"\nversion = \"9.9.9\"\n\"\"\"\n"
                 "version = \"0.4.0\"\n"},
  };
  for (const ShapeCase &c : cases) {
    write("Cargo.toml", c.manifest);
    ASSERT_EQ(cargo_reads(), "0.3.0") << c.manifest;
    const Outcome shown = ordel({"version"});
    EXPECT_EQ(shown.out, "0.3.0\n") << c.manifest;
    EXPECT_EQ(shown.status, 0) << shown.err;
    const Outcome set = ordel({"version", "set", "0.4.0"});
    EXPECT_EQ(set.out, "version: 0.3.0 -> 0.4.0\n") << c.manifest;
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(read(manifest()), c.expected);
    EXPECT_EQ(cargo_reads(), "0.4.0") << c.manifest;
  }
}

// Real cargo renumbers the workspace's own packages in Cargo.lock, offline.
TEST_F(Version, RealCargoUpdatesTheLockFile) {
#ifdef _WIN32
  GTEST_SKIP() << "the real tool is a Linux program here";
#endif
  fs::remove(tool("cargo"));
  if (!on_path("cargo") || run("cargo", {"--version"}, root()).status != 0) {
    GTEST_SKIP() << "cargo is not installed";
  }
  write("Cargo.toml", "[workspace]\nmembers = [\"crates/*\"]\nresolver = \"2\"\n\n"
                      "[workspace.package]\nversion = \"0.3.0\"\nedition = \"2021\"\n");
  const std::string package = "version.workspace = true\nedition.workspace = true\n";
  write("crates/time/Cargo.toml", "[package]\nname = \"velmora-time\"\n" + package);
  write("crates/time/src/lib.rs", "");
  write("crates/mix/Cargo.toml", "[package]\nname = \"velmora-mix\"\n" + package +
                                     "\n[dependencies]\n"
                                     "velmora-time = { path = \"../time\" }\n");
  write("crates/mix/src/lib.rs", "");
  const Outcome locked = run("cargo", {"generate-lockfile", "--offline"}, root());
  ASSERT_EQ(locked.status, 0) << locked.err;
  ASSERT_NE(read(root() / "Cargo.lock").find("name = \"velmora-mix\"\nversion = \"0.3.0\"\n"),
            std::string::npos);

  const Outcome outcome = ordel({"version", "set", "0.4.0-rc.1"});
  EXPECT_EQ(outcome.out, "version: 0.3.0 -> 0.4.0-rc.1\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  const std::string lock = read(root() / "Cargo.lock");
  EXPECT_NE(lock.find("name = \"velmora-mix\"\nversion = \"0.4.0-rc.1\"\n"), std::string::npos)
      << lock;
  EXPECT_NE(lock.find("name = \"velmora-time\"\nversion = \"0.4.0-rc.1\"\n"), std::string::npos);
  EXPECT_EQ(lock.find("0.3.0"), std::string::npos);
}

} // namespace
} // namespace ordel::test
