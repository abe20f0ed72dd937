// `ordel version` and `ordel version set` against the scratch workspace.
#include <fstream>
#include <functional>

#include "support/error_texts.h"
#include "support/workspace.h"
#include "sys/process.h"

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
  static fs::path manifest() {
    return root() / "Cargo.toml";
  }
  static fs::path temporary() {
    return root() / "target" / "Cargo.toml.ordel-version";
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
      runs.push_back({});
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

TEST_F(Version, SetRewritesTheManifestAndUpdatesOffline) {
  write("Cargo.toml", k_old_manifest);
  respond("cargo-update", "cargo's output\n", "    Updating velmora\n", "0");
  const Outcome outcome = ordel({"version", "set", "1.4.0-rc.1"});
  EXPECT_EQ(outcome.out, "cargo's output\nversion: 0.3.0 -> 1.4.0-rc.1\n");
  EXPECT_EQ(outcome.err, "    Updating velmora\n");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(read(manifest()), k_new_manifest);
  EXPECT_FALSE(fs::exists(temporary()));
  const std::vector<Call> made = calls();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].program, "cargo");
  EXPECT_EQ(made[0].working_dir, root().string());
  EXPECT_EQ(made[0].args, (std::vector<std::string>{"update", "--workspace", "--offline"}));
}

TEST_F(Version, FallsBackToAnOnlineUpdate) {
  write("Cargo.toml", k_old_manifest);
  respond("cargo update --workspace --offline", "offline out\n", "offline err\n", "101");
  respond("cargo-update", "online out\n", "online err\n", "0");
  const Outcome outcome = ordel({"version", "set", "1.4.0-rc.1"});
  EXPECT_EQ(outcome.out, "offline out\nonline out\nversion: 0.3.0 -> 1.4.0-rc.1\n");
  EXPECT_EQ(outcome.err, "offline err\nonline err\n");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(read(manifest()), k_new_manifest);
  const std::vector<Call> made = calls();
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0].line(), "update --workspace --offline");
  EXPECT_EQ(made[1].line(), "update --workspace");
  EXPECT_EQ(made[1].working_dir, root().string());
}

TEST_F(Version, CargoFailureComesAfterTheManifestWasReplaced) {
  install_fake("other-cargo");
  struct CargoCase {
    std::string what;
    std::function<void()> arrange;
    std::string err;
    std::size_t runs;
  };
  const std::vector<CargoCase> cases = {
      {"both runs fail", [] { respond("cargo-update", "", "", "101"); },
       "ordel: cargo update --workspace failed\n", 2},
#ifndef _WIN32
      {"killed", [] { respond("cargo-update", "", "", "signal"); },
       "ordel: cargo update --workspace failed\n", 2},
#endif
      {"CARGO names another program",
       [] {
         set_env("CARGO", "other-cargo");
         respond("other-cargo", "", "", "1");
       },
       "ordel: cargo update --workspace failed\n", 2},
      {"CARGO empty", [] { set_env("CARGO", ""); },
       "ordel: cargo update: program path has no file name\n", 0},
      {"cargo missing",
       [] {
         fs::remove(tool("cargo"));
         set_env("PATH", tools().string());
       },
       "ordel: cargo update: program not found\n", 0},
  };
  for (const CargoCase &c : cases) {
    write("Cargo.toml", k_old_manifest);
    fs::remove(fake_dir() / "calls.log");
    // The case that narrows PATH comes last, so PATH needs no restoring.
    c.arrange();
    const Outcome outcome = ordel({"version", "set", "1.4.0-rc.1"});
    set_env("CARGO", std::nullopt);
    EXPECT_EQ(outcome.out, "") << c.what;
    EXPECT_EQ(outcome.err, c.err) << c.what;
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(read(manifest()), k_new_manifest) << c.what;
    EXPECT_EQ(calls().size(), c.runs) << c.what;
  }
}

TEST_F(Version, SettingTheSameValueStillRewritesAndUpdates) {
  write("Cargo.toml", k_old_manifest);
  const Outcome outcome = ordel({"version", "set", "0.3.0"});
  EXPECT_EQ(outcome.out, "version: 0.3.0 -> 0.3.0\n");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(read(manifest()), manifest_with("version = \"0.3.0\"\t# x-release-please-version"));
  EXPECT_EQ(calls().size(), 1u);
}

TEST_F(Version, StaleTemporaryManifestIsOverwritten) {
  write("Cargo.toml", k_old_manifest);
  write("target/Cargo.toml.ordel-version", std::string(10000, '#') + "\nleft by an earlier run\n");
  const Outcome outcome = ordel({"version", "set", "1.4.0-rc.1"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(read(manifest()), k_new_manifest);
  EXPECT_FALSE(fs::exists(temporary()));
}

TEST_F(Version, ScratchDirectoryOrTemporaryFileInTheWay) {
  struct BlockedCase {
    fs::path in_the_way;
    bool directory;
    std::string err;
  };
  const std::vector<BlockedCase> cases = {
      {root() / "target", false, error_line("create", root() / "target", k_exists)},
      {root() / "target/Cargo.toml.ordel-version", true,
       error_line("write", temporary(), k_is_directory)},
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

// With the scratch directory on another file system the rename cannot
// work; the manifest stays and the temporary file is left for the next run.
TEST_F(Version, FailedReplaceLeavesTheTemporaryManifest) {
  const fs::path other = fs::path("/dev/shm") /
                         ("ordel-e2e-" + std::to_string(std::hash<std::string>{}(root().string())));
  std::error_code error;
  fs::remove_all(other, error);
  fs::create_directories(other, error);
  std::ofstream(other / "probe") << "probe";
  fs::rename(other / "probe", root() / "probe", error);
  if (error != std::errc::cross_device_link) {
    fs::remove_all(other, error);
    GTEST_SKIP() << "no second file system at " << other;
  }
  fs::create_directory_symlink(other, root() / "target");
  write("Cargo.toml", k_old_manifest);
  const Outcome outcome = ordel({"version", "set", "1.4.0-rc.1"});
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err,
            error_line("replace", manifest(), "Invalid cross-device link (os error 18)"));
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(read(manifest()), k_old_manifest);
  EXPECT_EQ(read(temporary()), k_new_manifest);
  EXPECT_TRUE(calls().empty());
  fs::remove_all(other, error);
}
#endif

// Real cargo renumbers the workspace's own packages in Cargo.lock, offline.
TEST_F(Version, RealCargoUpdatesTheLockFile) {
#ifdef _WIN32
  GTEST_SKIP() << "the real tool is a Linux program here";
#endif
  fs::remove(tool("cargo"));
  const auto cargo_works = sys::run_captured({"cargo", {"--version"}, root().string()});
  if (!cargo_works || !cargo_works->status.success()) {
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
