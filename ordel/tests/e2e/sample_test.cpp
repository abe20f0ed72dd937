// Every command of ordel on a committed copy of the sample workspace, with
// real git and the real Rust toolchain. The toolchain must be there: these
// tests fail, and never skip, without it.
#include "support/workspace.h"

namespace ordel::test {
namespace {

const fs::path k_sample = SAMPLE_WORKSPACE_DIR;
const fs::path k_toolchain = SAMPLE_TOOLCHAIN_DIR;

const std::vector<std::string> k_icons = {"assets/icons/app-16.png", "assets/icons/app-32.png",
                                          "assets/icons/app-256.png"};

std::string replace_all(std::string text, const std::string &from, const std::string &to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string sample_file(const fs::path &relative) {
  return WorkspaceTest::read(k_sample / relative);
}

// Copies the sample workspace without its build output. The files keep
// their modification times, so cargo's fingerprints from earlier runs hold
// and the shared target directory is reused. The sample's `ordel` package,
// a link to this repository's ordel/, stays a link to it.
void copy_sample(const fs::path &to) {
  for (auto entry = fs::recursive_directory_iterator(k_sample);
       entry != fs::recursive_directory_iterator(); ++entry) {
    const fs::path target = to / entry->path().lexically_relative(k_sample);
    if (entry->is_symlink()) {
      fs::remove_all(target);
      fs::create_directory_symlink(fs::canonical(entry->path()), target);
    } else if (entry->is_directory()) {
      if (entry->path().filename() == "target") {
        entry.disable_recursion_pending();
      } else {
        fs::create_directories(target);
      }
    } else {
      fs::copy_file(entry->path(), target, fs::copy_options::overwrite_existing);
      fs::last_write_time(target, entry->last_write_time());
    }
  }
}

class Sample : public WorkspaceTest {
public:
  void SetUp() override {
    WorkspaceTest::SetUp();
    for (const std::string tool : {"cargo", "rustc", "cargo-fmt", "cargo-clippy"}) {
      ASSERT_TRUE(fs::exists(k_toolchain / (tool + k_exe_suffix)))
          << "no " << tool << " in " << k_toolchain << ": scripts/test installs the toolchain";
    }
    fs::remove(tool("cargo"));
    m_git.emplace();
    // The toolchain before any other, so that cargo's subcommands and rustc
    // come from it too; tools() stays first for installed subcommands.
    m_env.emplace_back("PATH", tools().string() + k_path_list_separator + k_toolchain.string() +
                                   k_path_list_separator + get_env("PATH").value_or(""));
    m_env.emplace_back("CARGO", (k_toolchain / (std::string("cargo") + k_exe_suffix)).string());
    m_env.emplace_back("CARGO_TARGET_DIR", SAMPLE_CARGO_TARGET_DIR);
    m_env.emplace_back("CARGO_HOME", (fake_dir() / "cargo-home").string());
    use_crate_registry(fake_dir() / "cargo-home");
    m_env.emplace_back("CARGO_NET_OFFLINE", "true");

    copy_sample(root());
    IsolatedGit::run({"init", "-q"});
    IsolatedGit::run({"add", "."});
    IsolatedGit::run({"commit", "-q", "-m", "The sample workspace"});
  }

  void TearDown() override {
    m_env.clear();
    m_git.reset();
    WorkspaceTest::TearDown();
  }

private:
  std::optional<IsolatedGit> m_git;
  std::list<ScopedEnv> m_env;
};

TEST_F(Sample, CiPasses) {
  const Outcome outcome = ordel({"ci"});
  EXPECT_TRUE(outcome.out.ends_with(k_ci_passed)) << outcome.out << outcome.err;
  EXPECT_NE(outcome.out.find("test result: ok."), std::string::npos);
  EXPECT_EQ(outcome.err.find("ordel:"), std::string::npos) << outcome.err;
  EXPECT_EQ(outcome.status, 0);
}

TEST_F(Sample, UpwardDependencyFailsLayersAndCi) {
  write("crates/video/Cargo.toml", sample_file("crates/video/Cargo.toml") +
                                       "\n[dependencies]\n"
                                       "velmora-model = { path = \"../model\" }\n");
  const std::string violations = "ordel: velmora-video is standalone but depends on velmora-model\n"
                                 "velmora-video (L0) depends upward on velmora-model (L2)\n";

  const Outcome layers = ordel({"layers"});
  EXPECT_EQ(layers.out, "");
  EXPECT_EQ(layers.err, violations);
  EXPECT_EQ(layers.status, 1);

  const Outcome ci = ordel({"ci"});
  EXPECT_TRUE(ci.out.ends_with("assets: ok\n"
                               "ok    fmt\n"
                               "ok    clippy\n"
                               "ok    test\n"
                               "ok    assets\n"
                               "FAIL  layers\n"))
      << ci.out;
  EXPECT_TRUE(ci.err.ends_with(violations)) << ci.err;
  EXPECT_EQ(ci.status, 1);
}

TEST_F(Sample, UncreditedPngFailsAssets) {
  // An icon packed into target/, which git ignores, is no asset.
  std::uintmax_t icon_size = 6;
  for (const std::string &icon : k_icons) {
    icon_size += 16 + fs::file_size(root() / icon);
  }
  fs::create_directory(root() / "target");
  std::vector<std::string> ico_args = {"ico", "target/app.ico"};
  ico_args.insert(ico_args.end(), k_icons.begin(), k_icons.end());
  const Outcome packed = ordel(ico_args, root());
  EXPECT_EQ(packed.out, "target/app.ico: 3 images, " + std::to_string(icon_size) + " bytes\n");
  EXPECT_EQ(packed.status, 0) << packed.err;
  const Outcome credited = ordel({"assets"});
  EXPECT_EQ(credited.out, "assets: ok\n");
  EXPECT_EQ(credited.err, "");
  EXPECT_EQ(credited.status, 0);

  fs::copy_file(root() / k_icons[0], root() / "assets/tool.png");
  const Outcome outcome = ordel({"assets"});
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "ordel: assets without an ATTRIBUTION.md row:\n  assets/tool.png\n");
  EXPECT_EQ(outcome.status, 1);
}

TEST_F(Sample, VersionSetUpdatesManifestAndLock) {
  const Outcome outcome = ordel({"version", "set", "0.4.0-rc.1"});
  EXPECT_EQ(outcome.out, "version: 0.3.0 -> 0.4.0-rc.1\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  // Only the version line of the manifest changes; cargo renumbers every
  // package in the lock file, all of them the workspace's own.
  const std::string old_line = "version = \"0.3.0\"";
  const std::string new_line = "version = \"0.4.0-rc.1\"";
  const std::string manifest = sample_file("Cargo.toml");
  ASSERT_EQ(manifest.find(old_line), manifest.rfind(old_line));
  EXPECT_EQ(read(root() / "Cargo.toml"), replace_all(manifest, old_line, new_line));
  EXPECT_EQ(read(root() / "Cargo.lock"),
            replace_all(sample_file("Cargo.lock"), old_line, new_line));

  const Outcome shown = ordel({"version"});
  EXPECT_EQ(shown.out, "0.4.0-rc.1\n");
  EXPECT_EQ(shown.status, 0);
}

TEST_F(Sample, ParityRewritesTheTable) {
  write("docs/parity.md", "stale\n");
  const Outcome outcome = ordel({"parity"});
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(read(root() / "docs/parity.md"), sample_file("docs/parity.md"));
}

TEST_F(Sample, WasmChecksTheBrowserCrate) {
  const Outcome outcome = ordel({"wasm"});
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err.find("ordel:"), std::string::npos) << outcome.err;
  EXPECT_EQ(outcome.status, 0);

  // Code that only the browser target compiles.
  write("apps/velmora-web/src/lib.rs", sample_file("apps/velmora-web/src/lib.rs") +
                                           "\n#[cfg(target_arch = \"wasm32\")]\n"
                                           "compile_error!(\"not in the browser\");\n");
  const Outcome broken = ordel({"wasm"});
  EXPECT_EQ(broken.out, "");
  EXPECT_NE(broken.err.find("not in the browser"), std::string::npos) << broken.err;
  EXPECT_TRUE(broken.err.ends_with(child_failed_line("cargo " + k_wasm_web_args))) << broken.err;
  EXPECT_EQ(broken.status, 1);
}

// The alias builds the package through its link and runs it from anywhere
// in the workspace; the workspace root stays the one the link lies in.
TEST_F(Sample, CargoOrdelRunsTheLinkedPackage) {
  const fs::path inside = root() / "crates" / "mix";
  const Outcome shown = run("cargo", {"ordel", "version"}, inside);
  EXPECT_EQ(shown.out, "0.3.0\n");
  EXPECT_EQ(shown.err, "");
  EXPECT_EQ(shown.status, 0);

  const Outcome set = run("cargo", {"ordel", "version", "set", "1.0.0"}, inside);
  EXPECT_EQ(set.out, "version: 0.3.0 -> 1.0.0\n");
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_NE(read(root() / "Cargo.toml").find("version = \"1.0.0\""), std::string::npos);
  // Not the manifest of the sample that the link's target lies beside.
  EXPECT_NE(sample_file("Cargo.toml").find("version = \"0.3.0\""), std::string::npos);

  const Outcome usage = run("cargo", {"ordel"}, inside);
  EXPECT_EQ(usage.out, "");
  EXPECT_EQ(usage.err, k_usage);
  EXPECT_EQ(usage.status, 1);
}

} // namespace
} // namespace ordel::test
