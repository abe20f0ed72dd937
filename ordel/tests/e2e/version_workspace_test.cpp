// `ordel version set` across the workspace: the internal requirements of
// every manifest follow the new version, all files change or none, and
// runs take turns. Real cargo (Debian's) says which manifests belong to the
// workspace and judges the result.
#include <algorithm>
#include <map>

#include "support/workspace.h"

#ifndef _WIN32
#include <cstdlib>
#include <fstream>
#endif

namespace ordel::test {
namespace {

const fs::path k_cargo = "/usr/bin/cargo";

// A manifest template: each [[x]] stands for a version value, x before the
// set and the new version after it.
std::string fill(std::string text, const std::string *version) {
  for (std::size_t open = text.find("[["); open != std::string::npos;
       open = text.find("[[", open)) {
    const std::size_t close = text.find("]]", open);
    const std::string value = version ? *version : text.substr(open + 2, close - open - 2);
    text.replace(open, close + 2 - open, value);
    open += value.size();
  }
  return text;
}

// Every form of an internal requirement, and the entries that stay.
const std::map<std::string, std::string> k_workspace = {
    {"Cargo.toml", "[package]\nname = \"velmora\"\nversion.workspace = true\n"
                   "edition.workspace = true\n\n"
                   "[dependencies]\nvelmora-engine = { path = \"crates/engine\", version = "
                   "\"[[0.3.0]]\" }\n\n"
                   "[workspace]\nmembers = [\"crates/*\"]\nresolver = \"2\"\n\n"
                   "[workspace.package]\nversion = \"[[0.3.0]]\"\nedition = \"2021\"\n\n"
                   "[workspace.dependencies]\n"
                   "velmora-model = { path = \"crates/model\", version = \"[[0.3.0]]\" }\n"
                   "velmora-own = { path = \"crates/own\", version = \"1\" }\n"},
    {"crates/time/Cargo.toml",
     "[package]\nname = \"velmora-time\"\nversion.workspace = true\nedition = \"2021\"\n"},
    {"crates/model/Cargo.toml",
     "[package]\nname = \"velmora-model\"\nversion = { workspace = true }\nedition = \"2021\"\n"},
    {"crates/own/Cargo.toml", "[package]\nname = \"velmora-own\"\nversion = \"1.0.0\"\n"
                              "edition = \"2021\"\n"},
    {"crates/dsp/Cargo.toml",
     "[package]\nname = \"velmora-dsp\"\nedition = \"2021\"\n\n[package.version]\n"
     "workspace = true\n\n[dependencies]\nvelmora-time = { path = \"../time\" }\n"
     "velmora-model = { workspace = true }\n"},
    {"crates/mix/Cargo.toml",
     "[package]\nname = \"velmora-mix\"\nversion.workspace = true\nedition = \"2021\"\n\n"
     "[dependencies]\n"
     "velmora-time = { path = \"../time\", version = \"[[0.3.0]]\" }\n"
     "model = { package = \"velmora-model\", path = \"../model\", version = \"=[[0.3.0]]\" }\n"
     "velmora-own = { path = \"../own\", version = \"1.0\" }\n\n"
     "[dependencies.velmora-dsp]\npath = \"../dsp\"\nversion = \"~[[0.3.0]]\"\n\n"
     "[dev-dependencies]\nvelmora-time.path = \"../time\"\nvelmora-time.version = \"^[[0.3]]\"\n\n"
     "[build-dependencies]\nvelmora-dsp = { version = \"[[0.3]]\", path = \"../dsp\" }\n\n"
     "[target.'cfg(unix)'.dev-dependencies]\n"
     "velmora-model = { path = \"../model\", version = \"[[0.3.0]]\" }\n"},
    {"crates/engine/Cargo.toml",
     "[package]\r\nname = \"velmora-engine\"\r\nversion.workspace = true\r\n"
     "edition = \"2021\"\r\n\r\n[dependencies]\r\n"
     "velmora-mix = { path = '../mix', version = '[[0.3.0]]' } # in step with the workspace\r\n"
     "velmora-time.version = \"[[0.3.0]]\"  # likewise\r\nvelmora-time.path = \"../time\"\r\n"},
};

class VersionWorkspace : public WorkspaceTest {
protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
#ifdef _WIN32
    GTEST_SKIP() << "the real tool is a Linux program here";
#endif
    if (!fs::exists(k_cargo)) {
      GTEST_SKIP() << "Debian's cargo is not installed at " << k_cargo;
    }
  }

  // Lays out the workspace's manifests as `texts` give them before a set,
  // with an empty library for each, and its lock file.
  static void lay_out(const std::map<std::string, std::string> &texts) {
    for (const auto &[path, text] : texts) {
      write(path, fill(text, nullptr));
      write(fs::path(path).parent_path() / "src/lib.rs", "");
    }
    const Outcome locked = cargo({"generate-lockfile", "--offline"});
    ASSERT_EQ(locked.status, 0) << locked.err;
  }

  static Outcome cargo(const std::vector<std::string> &args) {
    return run(k_cargo, args, root());
  }

  // The manifests' texts now.
  static std::map<std::string, std::string> texts(const std::map<std::string, std::string> &of) {
    std::map<std::string, std::string> now;
    for (const auto &entry : of) {
      now[entry.first] = read(root() / entry.first);
    }
    return now;
  }

  // Everything in the workspace but target/, for a byte-for-byte comparison.
  static std::map<std::string, std::string> files() {
    std::map<std::string, std::string> all;
    for (const auto &entry : fs::recursive_directory_iterator(root())) {
      const fs::path relative = fs::relative(entry.path(), root());
      if (*relative.begin() != "target" && entry.is_regular_file()) {
        all[relative.generic_string()] = read(entry.path());
      }
    }
    return all;
  }

  // The temporary manifests left in target/ or beside a manifest.
  static std::vector<std::string> temporaries() {
    std::vector<std::string> left;
    for (const auto &entry : fs::recursive_directory_iterator(root())) {
      if (entry.path().filename().string().starts_with("Cargo.toml.ordel-version")) {
        left.push_back(entry.path().string());
      }
    }
    return left;
  }

  // cargo's name of a member manifest in messages.
  static std::string manifest_path(const std::string &relative) {
    return (fs::canonical(root()) / relative).string();
  }
};

TEST_F(VersionWorkspace, EveryInternalRequirementFollows) {
  const ScopedEnv cargo_env("CARGO", k_cargo.string());
  for (const std::string version : {"0.3.1", "0.4.0", "1.0.0", "0.4.0-rc.1"}) {
    SCOPED_TRACE(version);
    fs::remove_all(root());
    lay_out(k_workspace);
    const Outcome outcome = ordel({"version", "set", version});
    EXPECT_EQ(outcome.out, "version: 0.3.0 -> " + version + "\n");
    EXPECT_EQ(outcome.status, 0) << outcome.err;

    // Only the version values changed, each to the new version in full.
    std::map<std::string, std::string> expected;
    for (const auto &[path, text] : k_workspace) {
      expected[path] = fill(text, &version);
    }
    EXPECT_EQ(texts(k_workspace), expected);
    // cargo resolves the workspace offline, and no requirement it reports
    // names the old version.
    const Outcome resolved = cargo({"metadata", "--offline", "--format-version", "1"});
    EXPECT_EQ(resolved.status, 0) << resolved.err;
    const Outcome listed = cargo({"metadata", "--no-deps", "--offline", "--format-version", "1"});
    EXPECT_EQ(listed.out.find("0.3\""), std::string::npos);
    EXPECT_EQ(listed.out.find("0.3.0\""), std::string::npos);
    const std::string lock = read(root() / "Cargo.lock");
    for (const std::string name : {"velmora", "velmora-dsp", "velmora-engine", "velmora-mix",
                                   "velmora-model", "velmora-time"}) {
      EXPECT_NE(lock.find("name = \"" + name + "\"\nversion = \"" + version + "\"\n"),
                std::string::npos)
          << name;
    }
    EXPECT_NE(lock.find("name = \"velmora-own\"\nversion = \"1.0.0\"\n"), std::string::npos);
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
  }
}

// A requirement that one operator and version cannot express is left as it
// is when the new version matches it, and stops the set before anything is
// written when it does not. cargo's document is replayed by the fake cargo,
// which shows that the update never ran.
TEST_F(VersionWorkspace, CompoundRequirements) {
  std::map<std::string, std::string> workspace = k_workspace;
  workspace["crates/mix/Cargo.toml"] =
      "[package]\nname = \"velmora-mix\"\nversion.workspace = true\nedition = \"2021\"\n\n"
      "[dependencies]\nvelmora-time = { path = \"../time\", version = \">=0.3, <0.5\" }\n";
  lay_out(workspace);
  const Outcome metadata = cargo({"metadata", "--format-version", "1", "--no-deps"});
  ASSERT_EQ(metadata.status, 0) << metadata.err;
  respond("cargo-metadata", metadata.out);
  const std::map<std::string, std::string> before = files();

  const Outcome refused = ordel({"version", "set", "0.5.0"});
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "ordel: " + manifest_path("crates/mix/Cargo.toml") +
                             ": the requirement `>=0.3, <0.5` of `velmora-time` cannot follow "
                             "the version 0.5.0\n");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(files(), before);
  EXPECT_EQ(listing(root() / "target"), std::vector<std::string>{});
  const std::vector<std::string> metadata_args{"metadata", "--format-version", "1", "--no-deps"};
  const std::vector<Call> only_metadata{{"cargo", root().string(), metadata_args}};
  EXPECT_EQ(calls(), only_metadata);

  const Outcome kept = ordel({"version", "set", "0.4.0"});
  EXPECT_EQ(kept.out, "version: 0.3.0 -> 0.4.0\n");
  EXPECT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(read(root() / "crates/mix/Cargo.toml"), workspace["crates/mix/Cargo.toml"]);
  const std::string version = "0.4.0";
  EXPECT_EQ(read(root() / "crates/engine/Cargo.toml"),
            fill(k_workspace.at("crates/engine/Cargo.toml"), &version));
}

// A manifest that is a symbolic link, root or member, stays one: the file
// it leads to gets the new text, and no temporary file is left there.
TEST_F(VersionWorkspace, LinkedManifestsStayLinks) {
  const ScopedEnv cargo_env("CARGO", k_cargo.string());
  lay_out(k_workspace);
  const fs::path kept = elsewhere() / "kept";
  fs::create_directories(kept);
  const std::map<std::string, fs::path> links = {{"Cargo.toml", kept / "root.toml"},
                                                 {"crates/mix/Cargo.toml", kept / "mix.toml"}};
  for (const auto &[manifest, file] : links) {
    fs::rename(root() / manifest, file);
    fs::create_symlink(file, root() / manifest);
  }
  const Outcome outcome = ordel({"version", "set", "0.4.0"});
  EXPECT_EQ(outcome.out, "version: 0.3.0 -> 0.4.0\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  const std::string version = "0.4.0";
  for (const auto &[manifest, text] : k_workspace) {
    EXPECT_EQ(read(root() / manifest), fill(text, &version)) << manifest;
  }
  for (const auto &[manifest, file] : links) {
    EXPECT_TRUE(fs::is_symlink(root() / manifest)) << manifest;
    EXPECT_EQ(fs::read_symlink(root() / manifest), file);
  }
  EXPECT_EQ(listing(kept), (std::vector<std::string>{"mix.toml", "root.toml"}));
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
  fs::remove_all(kept);
}

// When cargo cannot read a member (here a typo), nothing is written, and
// the error is cargo's; once the typo is fixed, the set goes through.
TEST_F(VersionWorkspace, AMemberCargoCannotReadStopsTheSet) {
  const ScopedEnv cargo_env("CARGO", k_cargo.string());
  lay_out(k_workspace);
  const std::string time = "crates/time/Cargo.toml";
  write(time, "[package]\nname = \"velmora-time\"\nversion.workspace = true\nedition = \"2021\n");
  const std::map<std::string, std::string> before = files();
  const Outcome refused = ordel({"version", "set", "0.4.0"});
  EXPECT_EQ(refused.out, "");
  EXPECT_TRUE(refused.err.starts_with(
                  "ordel: cargo metadata --format-version 1 --no-deps failed: error: ") &&
              refused.err.find("failed to parse manifest at `" + manifest_path(time) + "`") !=
                  std::string::npos)
      << refused.err;
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(files(), before);
  EXPECT_EQ(temporaries(), std::vector<std::string>{});

  write(time, fill(k_workspace.at(time), nullptr));
  const Outcome set = ordel({"version", "set", "0.4.0"});
  EXPECT_EQ(set.status, 0) << set.err;
  const std::string version = "0.4.0";
  for (const auto &[manifest, text] : k_workspace) {
    EXPECT_EQ(read(root() / manifest), fill(text, &version)) << manifest;
  }
}

#ifndef _WIN32
// A member directory that refuses the new manifest, after other members'
// were replaced (the root's comes last): those are put back, and nothing is
// left behind.
TEST_F(VersionWorkspace, RefusedReplacementPutsEveryManifestBack) {
  const ScopedEnv cargo_env("CARGO", k_cargo.string());
  lay_out(k_workspace);
  const std::map<std::string, std::string> before = files();
  const fs::path mix = root() / "crates/mix";
  if (run("chattr", {"+i", mix.string()}).status != 0) {
    GTEST_SKIP() << "chattr +i is not permitted here";
  }
  const Outcome outcome = ordel({"version", "set", "0.4.0"});
  static_cast<void>(run("chattr", {"-i", mix.string()}));
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "ordel: replace " + manifest_path("crates/mix/Cargo.toml") +
                             ": Operation not permitted (os error 1)\n");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(files(), before);
  EXPECT_EQ(listing(root() / "target"), std::vector<std::string>{});
}

// Pairs of runs at once, with a cargo that notes the manifest's version at
// each update: the second run of a pair waits for the first, so each
// update sees its own run's value, and the manifest keeps the value of the
// run that updated last.
TEST_F(WorkspaceTest, ParallelSetsTakeTurns) {
  const fs::path noted = fake_dir() / "updates.log";
  const fs::path cargo = tools() / "noting-cargo";
  std::ofstream(cargo) << "#!/bin/sh\n[ \"$1\" = metadata ] && "
                          "printf '{\"packages\":[],\"workspace_root\":\"%s\"}' \"$PWD\"\n"
                          "[ \"$1\" = update ] && sed -n 's/^version = \"\\(.*\\)\"$/\\1/p' "
                          "Cargo.toml >>'"
                       << noted.string() << "'\nexit 0\n";
  fs::permissions(cargo, fs::perms::owner_all);
  const ScopedEnv cargo_env("CARGO", cargo.string());
  write("Cargo.toml", "[workspace]\nmembers = []\n\n[workspace.package]\nversion = \"0.3.0\"\n");
  const int pairs = 200;
  std::vector<std::string> expected;
  for (int pair = 0; pair < pairs; ++pair) {
    std::vector<std::string> values = {"1.0." + std::to_string(pair),
                                       "2.0." + std::to_string(pair)};
    std::vector<Launched> runs;
    for (const std::string &value : values) {
      std::optional<Launched> started = Launched::start(
          {.program = ORDEL_E2E_PATH, .args = {"version", "set", value}, .cwd = elsewhere()});
      ASSERT_TRUE(started);
      runs.push_back(std::move(*started));
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const Outcome outcome = runs[i].finish();
      ASSERT_EQ(outcome.err, "") << "pair " << pair;
      ASSERT_EQ(outcome.status, 0);
      ASSERT_TRUE(outcome.out.ends_with(" -> " + values[i] + "\n")) << outcome.out;
    }
    std::ifstream log(noted);
    std::vector<std::string> updates;
    for (std::string line; std::getline(log, line);) {
      updates.push_back(line);
    }
    ASSERT_EQ(updates.size(), 2u * (pair + 1));
    const std::vector<std::string> last(updates.end() - 2, updates.end());
    std::sort(values.begin(), values.end());
    std::vector<std::string> seen = last;
    std::sort(seen.begin(), seen.end());
    ASSERT_EQ(seen, values) << "pair " << pair;
    ASSERT_EQ(read(root() / "Cargo.toml"), "[workspace]\nmembers = []\n\n[workspace.package]\n"
                                           "version = \"" +
                                               last.back() + "\"\n");
  }
  EXPECT_EQ(listing(root()), (std::vector<std::string>{"Cargo.toml", "ordel", "target"}));
  EXPECT_EQ(listing(root() / "target"), std::vector<std::string>{});
}
#endif

} // namespace
} // namespace ordel::test
