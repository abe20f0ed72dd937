// `cargo ordel` as a user meets it: copies of the sample workspace outside
// this repository, each with its own copy of ordel/ as a member, reached
// through the workspace's alias with real cargo, git and C++ compiler.
// The cargo runs use Debian's Rust toolchain, which scripts/test installs,
// and fail without it; one also uses rustup's cargo, and skips without it.
#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "checks/layer_table.h"
#include "support/linux_helpers.h"
#include "support/private_mount.h"
#include "support/workspace.h"

namespace ordel::test {
namespace {

const fs::path k_sample = SAMPLE_WORKSPACE_DIR;
const fs::path k_ordel_source = ORDEL_SOURCE_DIR;
const fs::path k_toolchain = SAMPLE_TOOLCHAIN_DIR;
const fs::path k_cargo = k_toolchain / "cargo";
// Kept from run to run, so that only the first run builds everything: a
// cargo target directory for each checkout and an isolated cargo home.
const fs::path k_cargo_dir = CHECKOUT_CARGO_DIR;

// Where the checkouts live: a directory of their own under the system's
// temporary directory, named after this build.
fs::path checkouts() {
  static const fs::path dir = [] {
    const std::size_t hash = std::hash<std::string>{}(k_cargo_dir.string());
    char name[40];
    std::snprintf(name, sizeof name, "ordel-checkouts-%016zx", hash);
    return fs::temp_directory_path() / name;
  }();
  return dir;
}

// Makes `to` hold exactly the files of `from`, leaving the top-level names
// in `leave_out` alone on both sides. A file whose content `to` holds
// already is not touched, so that cargo and the C++ build see no change
// from the last run; any other file is written afresh and so looks edited.
void mirror(const fs::path &from, const fs::path &to, const std::set<std::string> &leave_out = {}) {
  fs::create_directories(to);
  for (const fs::directory_entry &entry : fs::directory_iterator(to)) {
    const std::string name = entry.path().filename().string();
    const fs::path source = from / name;
    if (!leave_out.contains(name) &&
        (!fs::exists(source) || entry.is_directory() != fs::is_directory(source))) {
      fs::remove_all(entry.path());
    }
  }
  for (const fs::directory_entry &entry : fs::directory_iterator(from)) {
    const std::string name = entry.path().filename().string();
    const fs::path target = to / name;
    if (leave_out.contains(name)) {
      continue;
    }
    if (entry.is_directory()) {
      mirror(entry.path(), target);
    } else if (!fs::exists(target) ||
               WorkspaceTest::read(target) != WorkspaceTest::read(entry.path())) {
      fs::remove(target);
      fs::copy_file(entry.path(), target);
    }
  }
}

void write_file(const fs::path &path, const std::string &content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string replace_once(std::string text, const std::string &from, const std::string &to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Adds to the checkout at `root` the crate velmora-synth, which uses
// velmora-dsp, as a workspace member.
void add_synth_crate(const fs::path &root) {
  write_file(root / "crates/synth/Cargo.toml", "[package]\n"
                                               "name = \"velmora-synth\"\n"
                                               "version.workspace = true\n"
                                               "edition.workspace = true\n"
                                               "publish.workspace = true\n"
                                               "\n"
                                               "[dependencies]\n"
                                               "velmora-dsp = { path = \"../dsp\" }\n");
  write_file(root / "crates/synth/src/lib.rs", "pub use velmora_dsp as dsp;\n");
  write_file(root / "Cargo.toml",
             replace_once(WorkspaceTest::read(root / "Cargo.toml"), "    \"crates/ui-egui\",\n",
                          "    \"crates/ui-egui\",\n    \"crates/synth\",\n"));
}

// The layer table's source `text` with a first row added for synth, at
// dsp's layer: its use of dsp keeps to the rules whatever the other rows.
std::string with_synth_row(const std::string &text) {
  const std::string opening = "LAYERS = std::to_array<LayerRow>({\n";
  const std::string row = "    {\"synth\", " + std::to_string(layer_of("dsp").value()) + "},\n";
  return replace_once(text, opening, opening + row);
}

void git(const fs::path &dir, const std::vector<std::string> &args) {
  const Outcome result = WorkspaceTest::run("git", args, dir);
  ASSERT_EQ(result.status, 0) << "git " << Call{"git", "", args}.line() << ": " << result.err;
}

// A directory of links to everything in the toolchain's directory but
// `left_out`: a machine where those programs are not installed.
fs::path toolchain_without(const std::string &name, const std::set<std::string> &left_out) {
  fs::path dir = checkouts() / ("bin-without-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const fs::directory_entry &entry : fs::directory_iterator(k_toolchain)) {
    const std::string program = entry.path().filename().string();
    if (!left_out.contains(program)) {
      fs::create_symlink(entry.path(), dir / program);
    }
  }
  return dir;
}

// Runs the shell command `command` in `dir` on a terminal of its own, as a
// user would; the terminal's output, with its CR LF line ends, is `out`.
Outcome on_terminal(const std::string &command, const fs::path &dir) {
  return WorkspaceTest::run("script", {"-qec", command, "/dev/null"}, dir);
}

// Every file of the checkout at `root` but its target directory, by path.
std::map<std::string, std::string> snapshot(const fs::path &root) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->path().filename() == "target" || it->path().filename() == ".git") {
      it.disable_recursion_pending();
    } else if (it->is_regular_file()) {
      files[it->path().lexically_relative(root).string()] = WorkspaceTest::read(it->path());
    }
  }
  return files;
}

// Runs `cp` as a user would, with `options` such as "-a".
void cp(const std::string &options, const fs::path &from, const fs::path &to) {
  fs::remove_all(to);
  const Outcome copied = WorkspaceTest::run("cp", {options, from.string(), to.string()}, from);
  ASSERT_EQ(copied.status, 0) << copied.err;
}

void set_manifest_version(const fs::path &root, const std::string &from, const std::string &to) {
  write_file(root / "Cargo.toml",
             replace_once(WorkspaceTest::read(root / "Cargo.toml"), "version = \"" + from + "\"",
                          "version = \"" + to + "\""));
}

// Makes `path` look edited now, as a pull or `cargo fmt` that changes it does.
void touch(const fs::path &path) {
  fs::last_write_time(path, fs::file_time_type::clock::now());
}

// rustup's cargo of its default toolchain, the newest stable on the
// developers' machines, which no Debian package brings; none without rustup.
std::optional<fs::path> newest_cargo() {
  if (!on_path("rustup")) {
    return std::nullopt;
  }
  const Outcome which = WorkspaceTest::run("rustup", {"which", "cargo"}, checkouts());
  fs::path cargo = which.out.substr(0, which.out.find('\n'));
  if (which.status != 0 || !fs::exists(cargo)) {
    ADD_FAILURE() << "rustup which cargo: " << which.out << which.err;
    return std::nullopt;
  }
  return cargo;
}

const char *const k_no_rustup = "rustup's cargo is needed here, and there is no rustup on PATH";

class Checkout : public ::testing::Test {
public:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(k_cargo))
        << "no cargo in " << k_toolchain << ": scripts/test installs the toolchain";
    fs::create_directories(checkouts());
    m_path = get_env("PATH").value_or("");
    m_env.emplace_back("PATH", k_toolchain.string() + ":" + m_path);
    m_env.emplace_back("CARGO", std::nullopt);
    m_env.emplace_back("CARGO_HOME", (k_cargo_dir / "home").string());
    use_crate_registry(k_cargo_dir / "home");
    m_env.emplace_back("CARGO_NET_OFFLINE", "true");
    m_env.emplace_back("GIT_CONFIG_NOSYSTEM", "1");
    m_env.emplace_back("GIT_CONFIG_GLOBAL", (checkouts() / "gitconfig").string());
    m_env.emplace_back("GIT_CEILING_DIRECTORIES", checkouts().string());
    for (const char *role : {"AUTHOR", "COMMITTER"}) {
      m_env.emplace_back(std::string("GIT_") + role + "_NAME", "Test");
      m_env.emplace_back(std::string("GIT_") + role + "_EMAIL", "test@example.com");
    }
  }

  void TearDown() override {
    m_env.clear();
  }

  // A fresh checkout: the sample workspace with ordel/ copied in, committed.
  // Its launcher looks edited, so that cargo builds ordel for it even if
  // another checkout used its target directory last.
  static fs::path checkout(const std::string &name) {
    fs::path root = checkouts() / name;
    mirror(k_sample, root, {"target", "ordel"});
    fs::remove_all(root / "target");
    mirror(k_ordel_source, root / "ordel");
    fs::last_write_time(root / "ordel/launcher.rs", fs::file_time_type::clock::now());
    git(root, {"init", "-q"});
    git(root, {"add", "."});
    git(root, {"commit", "-q", "-m", "A velmora checkout"});
    return root;
  }

  // The cargo target directory of the checkout that `dir` lies in.
  static fs::path target_dir(const fs::path &dir) {
    return k_cargo_dir / ("target-" + dir.lexically_relative(checkouts()).begin()->string());
  }

  // `cargo ordel` in `dir` with the checkout's target directory, or `target`.
  static Outcome cargo_ordel(const fs::path &dir, std::vector<std::string> args,
                             const std::optional<fs::path> &target = {}) {
    ScopedEnv target_env("CARGO_TARGET_DIR", target.value_or(target_dir(dir)).string());
    args.insert(args.begin(), "ordel");
    return WorkspaceTest::run(k_cargo, args, dir);
  }

protected:
  std::string m_path;
  std::list<ScopedEnv> m_env;
};

TEST_F(Checkout, CiPassesFromTheRootAndFromAMember) {
  const fs::path root = checkout("a");
  for (const fs::path &dir : {root, root / "crates" / "mix"}) {
    const Outcome outcome = cargo_ordel(dir, {"ci"});
    EXPECT_TRUE(outcome.out.ends_with(k_ci_passed)) << dir << "\n" << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("test result: ok."), std::string::npos);
    EXPECT_EQ(outcome.err.find("ordel:"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.status, 0);
  }
}

TEST_F(Checkout, EachCheckoutJudgesItsOwnTree) {
  const fs::path a = checkout("a");
  const fs::path b = checkout("b");

  fs::copy_file(b / "assets/icons/app-16.png", b / "assets/tool.png");
  EXPECT_EQ(cargo_ordel(b, {"assets"}),
            (Outcome{"", "ordel: assets without an ATTRIBUTION.md row:\n  assets/tool.png\n", 1}));
  EXPECT_EQ(cargo_ordel(a, {"assets"}), (Outcome{"assets: ok\n", "", 0}));

  const std::string manifest = WorkspaceTest::read(k_sample / "Cargo.toml");
  const Outcome set = cargo_ordel(b / "crates" / "mix", {"version", "set", "0.9.0"});
  EXPECT_EQ(set.out, "version: 0.3.0 -> 0.9.0\n");
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(WorkspaceTest::read(b / "Cargo.toml"),
            replace_once(manifest, "version = \"0.3.0\"", "version = \"0.9.0\""));
  EXPECT_EQ(WorkspaceTest::read(a / "Cargo.toml"), manifest);
  EXPECT_EQ(cargo_ordel(a, {"version"}).out, "0.3.0\n");
  EXPECT_EQ(cargo_ordel(b, {"version"}).out, "0.9.0\n");

  // Outside every checkout there is no alias, so nothing runs.
  const Outcome outside = cargo_ordel(checkouts(), {"layers"});
  EXPECT_EQ(outside.out, "");
  EXPECT_NE(outside.err.find("no such subcommand: `ordel`"), std::string::npos) << outside.err;
  EXPECT_EQ(outside.status, 101);
}

// The layer table is the checkout's own, and the next `cargo ordel` builds
// it in, saying so on the terminal (run under `script` for one).
TEST_F(Checkout, NewCrateNeedsOnlyItsRowInTheLayerTable) {
  const fs::path root = checkout("a");
  add_synth_crate(root);
  // No program kept from an earlier run of this test: the first build here
  // is of the table without the row, the second of the table with it.
  if (fs::exists(target_dir(root) / "debug/build")) {
    for (const auto &entry : fs::directory_iterator(target_dir(root) / "debug/build")) {
      if (entry.path().filename().string().starts_with("ordel-cxx-")) {
        fs::remove_all(entry.path());
      }
    }
  }

  const Outcome unregistered = cargo_ordel(root, {"layers"});
  EXPECT_EQ(unregistered.out, "");
  EXPECT_EQ(unregistered.err, "ordel: velmora-synth: not registered in ordel LAYERS\n");
  EXPECT_EQ(unregistered.status, 1);

  const fs::path table = root / "ordel/src/checks/layer_table.h";
  write_file(table, with_synth_row(WorkspaceTest::read(table)));

  ScopedEnv target("CARGO_TARGET_DIR", target_dir(root).string());
  const Outcome registered = on_terminal(k_cargo.string() + " ordel layers", root);
  EXPECT_EQ(registered.out, "ordel: building the task runner\r\nlayers: ok\r\n");
  EXPECT_EQ(registered.status, 0) << registered.err;
}

// An installed ordel next to the alias: no cargo-ordel for cargo to find.
TEST_F(Checkout, NoCargoWarnsOfAShadowedSubcommand) {
  const fs::path root = checkout("a");
  const fs::path prefix = checkouts() / "prefix";
  fs::remove_all(prefix);
  const Outcome install = WorkspaceTest::run(
      CMAKE_COMMAND_PATH, {"--install", INSTALLED_BUILD_DIR, "--prefix", prefix.string()}, root);
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  std::set<std::string> installed;
  for (const fs::directory_entry &entry : fs::directory_iterator(prefix / "bin")) {
    installed.insert(entry.path().filename().string());
  }
  std::set<std::string> expected = {"ordel"};
#ifdef VELMORA_WEB_PATH
  expected.insert("velmora-web");
#endif
  EXPECT_EQ(installed, expected);

  const std::optional<fs::path> rustup_cargo = newest_cargo();
  if (!rustup_cargo) {
    GTEST_SKIP() << k_no_rustup;
  }

  struct CargoCase {
    fs::path cargo;
    fs::path toolchain;
  };
  ScopedEnv target("CARGO_TARGET_DIR", target_dir(root).string());
  for (const CargoCase &c :
       {CargoCase{k_cargo, k_toolchain}, CargoCase{*rustup_cargo, rustup_cargo->parent_path()}}) {
    ScopedEnv path("PATH", c.toolchain.string() + ":" + (prefix / "bin").string() + ":" + m_path);
    const Outcome outcome = WorkspaceTest::run(c.cargo, {"ordel", "version"}, root);
    EXPECT_EQ(outcome.out, "0.3.0\n") << c.cargo;
    EXPECT_EQ(outcome.err, "") << c.cargo;
    EXPECT_EQ(outcome.status, 0) << c.cargo;
  }
}

// ordel as a member of workspaces of the shapes that its manifest could
// disturb: cargo says exactly what it says of them without ordel. A
// rust-version-aware resolver keeps aiming at the workspace's own Rust, and
// a virtual workspace of 2018 members without a resolver gets no warning.
TEST_F(Checkout, JoiningAWorkspaceChangesNothingOfItsResolution) {
  const std::optional<fs::path> cargo = newest_cargo();
  if (!cargo) {
    GTEST_SKIP() << k_no_rustup;
  }
  struct ShapeCase {
    std::string name;
    std::map<std::string, std::string> files;
    std::string said;
  };
  const std::string old_member = "[package]\nname = \"old\"\nversion = \"0.1.0\"\n"
                                 "edition = \"2018\"\n";
  const std::vector<ShapeCase> cases = {
      {"resolver-3",
       {{"Cargo.toml", "[package]\nname = \"app\"\nversion = \"0.1.0\"\nedition = \"2021\"\n"
                       "rust-version = \"1.80\"\n\n[workspace]\nresolver = \"3\"\n"
                       "members = [\"ordel\"]\n"},
        {"src/main.rs", "fn main() {}\n"}},
       "     Locking 1 package to latest Rust 1.80 compatible version\n"},
      {"old-virtual",
       {{"Cargo.toml", "[workspace]\nmembers = [\"old\", \"ordel\"]\n"},
        {"old/Cargo.toml", old_member},
        {"old/src/main.rs", "fn main() {}\n"}},
       "     Locking 1 package to latest compatible version\n"},
  };
  for (const ShapeCase &c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = checkouts() / ("shape-" + c.name);
    fs::remove_all(root);
    for (const auto &[path, text] : c.files) {
      write_file(root / path, text);
    }
    mirror(k_ordel_source, root / "ordel");
    ScopedEnv path("PATH", cargo->parent_path().string() + ":" + m_path);
    // The one package locked is the cc crate, ordel's Windows dependency.
    EXPECT_EQ(WorkspaceTest::run(*cargo, {"generate-lockfile"}, root), (Outcome{"", c.said, 0}));
  }
}

// ordel joined to workspaces with settings of their own for rustfmt,
// clippy, lints and rustc's flags: ordel's files keep to ordel's own
// settings, so that each check gives the workspace exactly what it gives it
// without ordel, on every toolchain (nightly's rustfmt, which applies the
// options that stable ignores, too). `cargo ordel ci` builds and runs the
// launcher under the workspace's flags, and its Rust steps pass as the
// workspace's own commands do; its later steps concern velmora's crates and
// assets, which these workspaces lack.
TEST_F(Checkout, AWorkspacesOwnSettingsChangeNoCheckOfIt) {
  struct SettingsCase {
    std::string name;
    std::map<std::string, std::string> files;
    std::string workspace_manifest{};
    std::string app_manifest{};
    std::optional<std::string> rustflags = {};
  };
  const std::vector<SettingsCase> cases = {
      {"rustfmt.toml",
       {{"rustfmt.toml", "max_width = 79\ntab_spaces = 2\nuse_small_heuristics = \"Max\"\n"}}},
      {"nightly-only rustfmt options",
       {{".rustfmt.toml", "imports_granularity = \"Item\"\ngroup_imports = \"StdExternalCrate\"\n"
                          "wrap_comments = true\ncomment_width = 60\nnormalize_comments = true\n"
                          "format_code_in_doc_comments = true\n"}}},
      {"clippy.toml",
       {{"clippy.toml", "too-many-arguments-threshold = 1\ntoo-many-lines-threshold = 5\n"
                        "cognitive-complexity-threshold = 1\ntype-complexity-threshold = 10\n"
                        "disallowed-methods = [\"std::process::exit\", \"std::env::var\"]\n"
                        "disallowed-types = [\"std::path::PathBuf\"]\n"}}},
      {"workspace.lints",
       {},
       "\n[workspace.lints.rust]\nunsafe_code = \"forbid\"\nmissing_docs = \"deny\"\n"
       "\n[workspace.lints.clippy]\npedantic = \"deny\"\n",
       "\n[lints]\nworkspace = true\n"},
      {"[build] rustflags",
       {{".cargo/config.toml", "[build]\nrustflags = [\"-D\", \"warnings\"]\n"}}},
      {"RUSTFLAGS", {}, "", "", "-Dwarnings"},
  };
  struct Toolchain {
    std::string name;
    fs::path cargo;
    bool fmt_only;
  };
  std::vector<Toolchain> toolchains = {{"debian", k_cargo, false}};
  if (const std::optional<fs::path> cargo = newest_cargo()) {
    toolchains.push_back({"rustup", *cargo, false});
    const Outcome nightly =
        WorkspaceTest::run("rustup", {"which", "--toolchain", "nightly", "rustfmt"}, checkouts());
    if (nightly.status == 0) {
      const fs::path dir = fs::path(nightly.out.substr(0, nightly.out.find('\n'))).parent_path();
      toolchains.push_back({"nightly", dir / "cargo", true});
    }
  }
  const fs::path root = checkouts() / "host-settings";
  const auto lay_out = [&](const SettingsCase &c, bool with_ordel) {
    fs::remove_all(root / "app");
    for (const char *file :
         {"Cargo.toml", "Cargo.lock", "rustfmt.toml", ".rustfmt.toml", "clippy.toml", ".cargo"}) {
      fs::remove_all(root / file);
    }
    write_file(root / "Cargo.toml",
               std::string("[workspace]\nresolver = \"2\"\nmembers = [\"app\"") +
                   (with_ordel ? ", \"ordel\"" : "") + "]\n" + c.workspace_manifest);
    write_file(root / "app/Cargo.toml",
               "[package]\nname = \"app\"\nversion = \"0.1.0\"\nedition = \"2021\"\n" +
                   c.app_manifest);
    write_file(root / "app/src/main.rs", "//! A program that does nothing.\n\nfn main() {}\n");
    for (const auto &[path, text] : c.files) {
      write_file(root / path, text);
    }
    if (with_ordel) {
      const fs::path config = root / ".cargo/config.toml";
      write_file(config, (fs::exists(config) ? WorkspaceTest::read(config) + "\n" : "") +
                             "[alias]\nordel = \"run -q -p ordel --\"\n");
    }
  };
  mirror(k_ordel_source, root / "ordel");
  const std::vector<std::string> fmt = {"fmt", "--check"};
  const std::vector<std::string> clippy = {"clippy", "-q", "--workspace", "--all-targets",
                                           "--",     "-D", "warnings"};
  for (const Toolchain &toolchain : toolchains) {
    ScopedEnv path("PATH", toolchain.cargo.parent_path().string() + ":" + m_path);
    ScopedEnv target("CARGO_TARGET_DIR",
                     (k_cargo_dir / ("target-host-" + toolchain.name)).string());
    for (const SettingsCase &c : cases) {
      SCOPED_TRACE(toolchain.name + ", " + c.name);
      ScopedEnv rustflags("RUSTFLAGS", c.rustflags);
      lay_out(c, false);
      const Outcome fmt_alone = WorkspaceTest::run(toolchain.cargo, fmt, root);
      EXPECT_EQ(fmt_alone.status, 0) << fmt_alone.out << fmt_alone.err;
      Outcome clippy_alone;
      if (!toolchain.fmt_only) {
        clippy_alone = WorkspaceTest::run(toolchain.cargo, clippy, root);
        EXPECT_EQ(clippy_alone.status, 0) << clippy_alone.err;
        const Outcome test_alone =
            WorkspaceTest::run(toolchain.cargo, {"test", "--workspace"}, root);
        EXPECT_EQ(test_alone.status, 0) << test_alone.err;
      }
      lay_out(c, true);
      EXPECT_EQ(WorkspaceTest::run(toolchain.cargo, fmt, root), fmt_alone);
      if (toolchain.fmt_only) {
        continue;
      }
      EXPECT_EQ(WorkspaceTest::run(toolchain.cargo, clippy, root), clippy_alone);
      const Outcome ci = WorkspaceTest::run(toolchain.cargo, {"ordel", "ci"}, root);
      EXPECT_NE(ci.out.find("ok    fmt\nok    clippy\nok    test\n"), std::string::npos)
          << ci.out << ci.err;
    }
  }
}

TEST_F(Checkout, LauncherPassesArgumentsAndStatusThrough) {
  const fs::path root = checkout("a");
  ASSERT_EQ(cargo_ordel(root, {"version"}).status, 0);
  struct LauncherCase {
    std::vector<std::string> args;
    Sink out;
    std::string expected_out;
    std::string expected_err;
    int status;
  };
  std::vector<LauncherCase> cases = {
      {{"version"}, Sink::capture, "0.3.0\n", "", 0},
      {{"nope"}, Sink::capture, "", k_usage, 1},
      {{"version", "set", "caf\xFF"},
       Sink::capture,
       "",
       "ordel: argument is not valid Unicode: caf\xEF\xBF\xBD\n",
       1},
  };
#ifdef ORDEL_LINUX_HELPERS
  cases.push_back({{"version"},
                   Sink::full,
                   "",
                   "failed printing to stdout: No space left on device (os error 28)\n",
                   101});
#endif
  for (const LauncherCase &c : cases) {
    const Outcome outcome = launch(
        {.program = target_dir(root) / "debug/ordel", .args = c.args, .cwd = root, .out = c.out});
    EXPECT_EQ(outcome.out, c.expected_out) << c.args.back();
    EXPECT_EQ(outcome.err, c.expected_err) << c.args.back();
    EXPECT_EQ(outcome.status, c.status) << c.args.back();
  }
}

// cargo builds ordel for a checkout only when its sources are newer than
// the last build in the target directory: a checkout that shares another
// one's target directory gets the other's build, and runs its own task
// runner all the same.
TEST_F(Checkout, CheckoutsSharingATargetDirectoryAreNeverMixedUp) {
  const fs::path a = checkout("a");
  const fs::path b = checkout("b");
  set_manifest_version(b, "0.3.0", "0.9.0");
  const fs::path shared = target_dir(a);
  EXPECT_EQ(cargo_ordel(b, {"version"}, shared), (Outcome{"0.9.0\n", "", 0}));
  const auto b_files = snapshot(b);

  EXPECT_EQ(cargo_ordel(a / "crates" / "mix", {"version"}, shared), (Outcome{"0.3.0\n", "", 0}));
  touch(a / "ordel/launcher.rs");
  EXPECT_EQ(cargo_ordel(a, {"version"}, shared), (Outcome{"0.3.0\n", "", 0}));
  const Outcome set = cargo_ordel(a, {"version", "set", "0.4.0"}, shared);
  EXPECT_EQ(set.out, "version: 0.3.0 -> 0.4.0\n");
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(cargo_ordel(b, {"version"}, shared), (Outcome{"0.9.0\n", "", 0}));
  EXPECT_EQ(snapshot(b), b_files);
}

// A checkout copied or moved with its target directory: cargo finds its
// build fresh and hands over the original's task runner, which names the
// original's files. Each copy runs a task runner built for itself from its
// own sources (its own layer table, here), and leaves the original alone.
TEST_F(Checkout, CopiesAndMovesRunTheirOwnTaskRunner) {
  struct CopyCase {
    std::string name;
    std::function<void(const fs::path &original, const fs::path &copy)> make;
  };
  const std::vector<CopyCase> cases = {
      {"cp -a, launcher touched",
       [](const fs::path &original, const fs::path &copy) {
         cp("-a", original, copy);
         touch(copy / "ordel/launcher.rs");
       }},
      {"cp -r, target newer than the sources",
       [](const fs::path &original, const fs::path &copy) {
         cp("-r", original, copy);
         const auto later = fs::file_time_type::clock::now() + std::chrono::hours(1);
         for (const fs::directory_entry &entry :
              fs::recursive_directory_iterator(copy / "target")) {
           fs::last_write_time(entry.path(), later);
         }
       }},
      {"moved, launcher touched",
       [](const fs::path &original, const fs::path &copy) {
         fs::remove_all(copy);
         fs::rename(original, copy);
         touch(copy / "ordel/launcher.rs");
       }},
  };
  for (const CopyCase &c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path original = checkout("original");
    const fs::path copy = checkouts() / "copy";
    ASSERT_EQ(cargo_ordel(original, {"version"}, original / "target"), (Outcome{"0.3.0\n", "", 0}));
    ASSERT_EQ(cargo_ordel(original, {"layers"}, original / "target").status, 0);
    const auto original_files = snapshot(original);

    // The copy's own version, and a crate that only its layer table has a
    // row for, at the original's time of the table.
    const fs::path table = original / "ordel/src/checks/layer_table.h";
    const std::string edited = with_synth_row(WorkspaceTest::read(table));
    const auto time = fs::last_write_time(table);
    c.make(original, copy);
    set_manifest_version(copy, "0.3.0", "0.3.5");
    add_synth_crate(copy);
    write_file(copy / "ordel/src/checks/layer_table.h", edited);
    fs::last_write_time(copy / "ordel/src/checks/layer_table.h", time);

    EXPECT_EQ(cargo_ordel(copy, {"version"}, copy / "target"), (Outcome{"0.3.5\n", "", 0}));
    EXPECT_EQ(cargo_ordel(copy, {"layers"}, copy / "target"), (Outcome{"layers: ok\n", "", 0}));
    const Outcome set = cargo_ordel(copy, {"version", "set", "0.3.7"}, copy / "target");
    EXPECT_EQ(set.out, "version: 0.3.5 -> 0.3.7\n");
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_NE(WorkspaceTest::read(copy / "Cargo.toml").find("version = \"0.3.7\""),
              std::string::npos);
    if (fs::exists(original)) {
      EXPECT_EQ(snapshot(original), original_files);
    }
  }
}

// The same checkout through a path with a symbolic link in it is the same
// checkout.
#ifdef KILL_AT_RENAME_PATH
// A set killed at each of its renames in a checkout whose members require
// each other by path and version, as large workspaces do: `cargo ordel`,
// which cargo resolves before it runs anything, still starts, says that a
// set is pending, and its next set ends whole. The program that the alias
// runs, kept in the checkout's target directory, is the one killed.
TEST_F(Checkout, AKilledSetIsTakenOnThroughTheAlias) {
  const fs::path root = checkout("killed");
  const fs::path mix = root / "crates/mix/Cargo.toml";
  const std::string required = "velmora-model = { path = \"../model\", version = \"";
  write_file(mix, replace_once(WorkspaceTest::read(mix), "velmora-model = { path = \"../model\" }",
                               required + "0.3.0\" }"));
  git(root, {"commit", "-q", "-a", "-m", "mix requires model by version"});
  ASSERT_EQ(cargo_ordel(root, {"version"}), (Outcome{"0.3.0\n", "", 0}));
  fs::path program;
  for (const auto &entry : fs::recursive_directory_iterator(target_dir(root))) {
    if (entry.is_regular_file() && entry.path().filename() == "ordel" &&
        entry.path().string().find("/programs/") != std::string::npos) {
      program = entry.path();
    }
  }
  ASSERT_FALSE(program.empty());
  const std::string pending = "an interrupted `version set 0.4.0` is unfinished: the next "
                              "`cargo ordel version set` finishes it\n";
  const auto set_cut_at = [&](long n) {
    return WorkspaceTest::run(KILL_AT_RENAME_PATH,
                              {std::to_string(n), program.string(), "version", "set", "0.4.0"},
                              root);
  };
  const fs::path model = root / "crates/model/Cargo.toml";
  // After the kill: nothing, the same set killed again at rename 1 to 4,
  // or velmora-model given a version of its own.
  struct Then {
    long again;
    bool own_version;
  };
  const std::vector<Then> thens = {{0, false}, {1, false}, {2, false},
                                   {3, false}, {4, false}, {0, true}};
  // The record, mix's bridge, the root, mix's final text: the order once
  // had mix require a version that nothing had before the root's rename.
  for (long n = 1; n <= 4; ++n) {
    for (const Then &then : thens) {
      SCOPED_TRACE("killed at rename " + std::to_string(n) + ", then " +
                   std::to_string(then.again) + (then.own_version ? " and model's own" : ""));
      git(root, {"checkout", "-q", "--", "."});
      fs::remove_all(root / "target");
      ASSERT_EQ(set_cut_at(n).status, 0);
      EXPECT_EQ(cargo_ordel(root, {"version"}),
                (Outcome{n > 3 ? "0.4.0\n" : "0.3.0\n", n > 1 ? pending : "", 0}));
      if (then.again > 0) {
        // 3: it ended before that rename, whole.
        const std::optional<int> status = set_cut_at(then.again).status;
        ASSERT_TRUE(status == 0 || status == 3) << status.value_or(-1);
      }
      std::string mix_expected = required + "0.5.0\" }";
      if (then.own_version) {
        const std::string now =
            WorkspaceTest::read(root / "Cargo.toml").find("\"0.4.0\"") != std::string::npos
                ? "0.4.0"
                : "0.3.0";
        write_file(model, replace_once(WorkspaceTest::read(model), "version.workspace = true",
                                       "version = \"" + now + "\""));
        // mix's requirement on it is mix's own now.
        const std::string text = WorkspaceTest::read(mix);
        const std::size_t at = text.find(required);
        mix_expected = text.substr(at, text.find('\n', at) - at);
      }
      // `cargo ordel` starts, so cargo resolves the workspace.
      const Outcome shown = cargo_ordel(root, {"version"});
      EXPECT_EQ(shown.status, 0) << shown.err;
      const Outcome set = cargo_ordel(root, {"version", "set", "0.5.0"});
      // A fresh set, from the root's version as the kills left it.
      EXPECT_EQ(set.out, "version: " + shown.out.substr(0, shown.out.size() - 1) + " -> 0.5.0\n");
      EXPECT_EQ(set.status, 0) << set.err;
      EXPECT_NE(WorkspaceTest::read(mix).find(mix_expected), std::string::npos) << mix_expected;
      EXPECT_EQ(cargo_ordel(root, {"version"}), (Outcome{"0.5.0\n", "", 0}));
    }
  }
}
#endif

TEST_F(Checkout, ALinkedPathIsTheSameCheckout) {
  const fs::path root = checkout("a");
  ASSERT_EQ(cargo_ordel(root, {"version"}), (Outcome{"0.3.0\n", "", 0}));
  const fs::path link = checkouts() / "link-to-a";
  fs::remove_all(link);
  fs::create_directory_symlink(root, link);
  ScopedEnv target("CARGO_TARGET_DIR", target_dir(root).string());
  const Outcome outcome =
      WorkspaceTest::run(k_cargo,
                         {"run", "-q", "--manifest-path", (link / "Cargo.toml").string(), "-p",
                          "ordel", "--", "version"},
                         checkouts());
  EXPECT_EQ(outcome, (Outcome{"0.3.0\n", "", 0}));
}

// The task runner needs a C++20 compiler and nothing else: no CMake, no
// make or ninja, no JSON library (its headers hidden where a private mount
// can be made).
TEST_F(Checkout, BuildsWithACompilerAlone) {
  const fs::path root = checkout("a");
  const fs::path unbuilt = k_cargo_dir / "target-compiler-alone";
  fs::remove_all(unbuilt);
  std::optional<PrivateMount> hidden;
  if (fs::exists("/usr/include/rapidjson")) {
    hidden.emplace(PrivateMount::tmpfs("/usr/include/rapidjson", 4096));
    if (!hidden->failure().empty()) {
      std::cerr << "the RapidJSON headers stay visible: " << hidden->failure() << "\n";
    }
  }
  ScopedEnv path("PATH", toolchain_without("build-tools", {"cmake", "ninja", "make"}).string());
  const Outcome outcome = cargo_ordel(root, {"ci"}, unbuilt);
  EXPECT_TRUE(outcome.out.ends_with(k_ci_passed)) << outcome.out << outcome.err;
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

// What is missing for the C++ build is named in one line, with the Debian
// package that brings it, in place of the compiler's output.
TEST_F(Checkout, MissingBuildToolsAreNamedInOneLine) {
  const fs::path root = checkout("a");
  // A target directory where ordel was never built.
  const fs::path unbuilt = k_cargo_dir / "target-unbuilt";
  fs::remove_all(unbuilt);
  // A compiler from before C++20, which refuses the option that asks for it.
  const fs::path old_compiler = checkouts() / "g++-7";
  write_file(old_compiler, "#!/bin/sh\n"
                           "echo \"g++: error: unrecognized command-line option '-std=c++20'; did "
                           "you mean '-std=c++2a'?\" >&2\n"
                           "exit 1\n");
  fs::permissions(old_compiler, fs::perms::owner_all);

  struct ToolCase {
    fs::path path;
    std::optional<std::string> cxx;
    std::string line;
  };
  const std::vector<ToolCase> cases = {
      {toolchain_without("compilers", {"c++", "g++", "clang++"}),
       {},
       "no C++20 compiler, c++ is missing (Debian package: g++)"},
      {k_toolchain, old_compiler.string(),
       "the C++ compiler (" + old_compiler.string() +
           ") does not support C++20 (Debian package: g++)"},
  };
  for (const ToolCase &c : cases) {
    ScopedEnv path("PATH", c.path.string());
    ScopedEnv cxx("CXX", c.cxx);
    ScopedEnv rustc("RUSTC", (k_toolchain / "rustc").string());
    EXPECT_EQ(cargo_ordel(root, {"version"}, unbuilt),
              (Outcome{"", "ordel: cannot build the task runner: " + c.line + "\n", 1}));
  }

  // Nothing else cargo does with the workspace compiles C++, for any target.
  const std::vector<std::vector<std::string>> builds = {
      {"check", "--workspace"},
      {"clippy", "--workspace", "--all-targets"},
      {"check", "-p", "ordel", "--target", "wasm32-unknown-unknown"}};
  for (const std::vector<std::string> &args : builds) {
    ScopedEnv path("PATH", cases.front().path.string());
    ScopedEnv target("CARGO_TARGET_DIR", unbuilt.string());
    const Outcome outcome = WorkspaceTest::run(k_cargo, args, root);
    EXPECT_EQ(outcome.status, 0) << args.front() << "\n" << outcome.err;
  }

  // A first build says what takes the time on the terminal, where cargo -q
  // shows nothing.
  ScopedEnv target("CARGO_TARGET_DIR", unbuilt.string());
  const Outcome announced = on_terminal(k_cargo.string() + " ordel version", root);
  EXPECT_EQ(announced.out,
            "ordel: building the task runner (the first build takes a few seconds)\r\n0.3.0\r\n");
  EXPECT_EQ(announced.status, 0);
}

// The probes below edit a checkout's task runner and compare what it does
// with its sources: main.cpp's usage line, with a mark in it.
std::string marked_usage(const std::string &mark) {
  return replace_once(k_usage, "usage:", mark + "usage:");
}

// main.cpp with `mark` before its usage line, and `lines` after its includes.
std::string marked_main(const std::string &original, const std::string &mark,
                        const std::string &lines = "") {
  std::string text = replace_once(original, "\"usage: cargo ordel <\"",
                                  "ORDEL_PROBE_MARK \"usage: cargo ordel <\"");
  text = replace_once(text, "namespace ordel {\n",
                      lines + "\n#ifndef ORDEL_PROBE_MARK\n#define ORDEL_PROBE_MARK \"" + mark +
                          "\"\n#endif\nnamespace ordel {\n");
  return text;
}

// What the terminal shows of `cargo ordel {args}` in `dir`: the build's
// announcement, if any, and the output, CR LF line ends taken out.
std::string on_terminal_in(const fs::path &dir, const std::string &args) {
  ScopedEnv target("CARGO_TARGET_DIR", Checkout::target_dir(dir).string());
  std::string shown = on_terminal(k_cargo.string() + " ordel " + args, dir).out;
  std::erase(shown, '\r');
  return shown;
}

// An edit saved while the task runner compiles, then undone: each run
// runs the sources as they were when it read them.
TEST_F(Checkout, AnEditDuringTheBuildNeverHidesBehindTheOldSources) {
  const fs::path root = checkout("probe-edit");
  const fs::path main = root / "ordel/src/main.cpp";
  const std::string original = WorkspaceTest::read(main);
  const fs::path saved = checkouts() / "main-k.cpp";
  write_file(saved, marked_main(original, "K "));
  // A compiler that saves the edit whenever it starts to compile.
  const fs::path compiler = checkouts() / "saving-c++";
  write_file(compiler, "#!/bin/sh\ncase \" $* \" in *\" -c \"*)\n"
                       "  [ -z \"$PROBE_SAVE\" ] || cp \"$PROBE_SAVE\" \"$PROBE_INTO\" ;;\nesac\n"
                       "exec c++ \"$@\"\n");
  fs::permissions(compiler, fs::perms::owner_all);
  ScopedEnv cxx("CXX", compiler.string());
  write_file(main, marked_main(original, "J "));
  {
    ScopedEnv save("PROBE_SAVE", saved.string());
    ScopedEnv into("PROBE_INTO", main.string());
    EXPECT_EQ(cargo_ordel(root, {"nope"}), (Outcome{"", marked_usage("J "), 1}));
  }
  EXPECT_EQ(WorkspaceTest::read(main), WorkspaceTest::read(saved));
  EXPECT_EQ(cargo_ordel(root, {"nope"}), (Outcome{"", marked_usage("K "), 1}));
  write_file(main, marked_main(original, "J "));
  // Going back compiles nothing: the program of those sources was kept.
  EXPECT_EQ(on_terminal_in(root, "nope"), marked_usage("J "));
}

// Headers reached by every form of include, editors' files beside the
// sources, and a header outside them.
TEST_F(Checkout, EveryIncludedHeaderIsPartOfTheBuild) {
  const fs::path root = checkout("probe-include");
  const fs::path src = root / "ordel/src";
  const std::string original = WorkspaceTest::read(src / "main.cpp");
  for (const std::string include :
       {"#include <util/probe.h>",
        "#define PROBE_HEADER \"util/probe.h\"\n#include PROBE_HEADER"}) {
    SCOPED_TRACE(include);
    write_file(src / "main.cpp", marked_main(original, "", include));
    write_file(src / "util/probe.h", "#define ORDEL_PROBE_MARK \"one \"\n");
    EXPECT_EQ(cargo_ordel(root, {"nope"}), (Outcome{"", marked_usage("one "), 1}));
    write_file(src / "util/probe.h", "#define ORDEL_PROBE_MARK \"two \"\n");
    EXPECT_EQ(cargo_ordel(root, {"nope"}), (Outcome{"", marked_usage("two "), 1}));
  }

  // An editor's lock link (dangling), swap file and notes change nothing.
  fs::create_symlink("me@host.4242:1700000000", src / "release/.#version.cpp");
  write_file(src / "release/.version.cpp.swp", "swap");
  write_file(src / "checks/notes.txt", "notes");
  EXPECT_EQ(on_terminal_in(root, "nope"), marked_usage("two "));

  const fs::path outside = checkouts() / "outside.h";
  write_file(outside, "#define ORDEL_PROBE_MARK \"outside \"\n");
  write_file(src / "main.cpp", marked_main(original, "", "#include \"" + outside.string() + "\""));
  EXPECT_EQ(cargo_ordel(root, {"nope"}),
            (Outcome{"",
                     "ordel: cannot build the task runner: the task runner's sources include " +
                         outside.string() + ", which is outside ordel/src\n",
                     1}));
  write_file(src / "main.cpp", marked_main(original, "", "#include \"../../../outside.h\""));
  const Outcome relative = cargo_ordel(root, {"nope"});
  EXPECT_NE(relative.err.find("../../../outside.h"), std::string::npos) << relative.err;
  EXPECT_EQ(relative.status, 1);
}

// Sources that are links, to files inside ordel/ or outside it: what they
// lead to is built, and follows the link when it is pointed elsewhere; a
// link to nothing with a source's name fails the build, named.
TEST_F(Checkout, SourcesReachedThroughLinksAreBuilt) {
  const fs::path root = checkout("probe-links");
  const fs::path src = root / "ordel/src";
  const fs::path elsewhere = checkouts() / "linked-sources";
  fs::remove_all(elsewhere);
  const std::string main = WorkspaceTest::read(src / "main.cpp");
  write_file(elsewhere / "main-a.cpp", marked_main(main, "A "));
  write_file(elsewhere / "main-b.cpp", marked_main(main, "B "));
  // A header and a .cpp beside the sources, whose names are no source's.
  fs::rename(src / "ci.h", root / "ordel/ci.h.txt");
  fs::create_symlink("../ci.h.txt", src / "ci.h");
  fs::rename(src / "checks/wasm.cpp", root / "ordel/wasm.cpp.txt");
  fs::create_symlink("../../wasm.cpp.txt", src / "checks/wasm.cpp");
  fs::remove(src / "main.cpp");
  fs::create_symlink(elsewhere / "main-a.cpp", src / "main.cpp");
  EXPECT_EQ(cargo_ordel(root, {"nope"}), (Outcome{"", marked_usage("A "), 1}));
  EXPECT_EQ(cargo_ordel(root, {"version"}), (Outcome{"0.3.0\n", "", 0}));
  fs::remove(src / "main.cpp");
  fs::create_symlink(elsewhere / "main-b.cpp", src / "main.cpp");
  EXPECT_EQ(cargo_ordel(root, {"nope"}), (Outcome{"", marked_usage("B "), 1}));
  write_file(elsewhere / "main-b.cpp", marked_main(main, "C "));
  EXPECT_EQ(cargo_ordel(root, {"nope"}), (Outcome{"", marked_usage("C "), 1}));

  fs::create_symlink("gone.h", src / "util/probe.h");
  EXPECT_EQ(
      cargo_ordel(root, {"version"}),
      (Outcome{"",
               "ordel: cannot build the task runner: read " + (src / "util/probe.h").string() +
                   ": No such file or directory (os error 2)\n",
               1}));
  // A link back up the tree would list the sources without end.
  fs::remove(src / "util/probe.h");
  fs::create_directory_symlink("..", src / "util/loop");
  EXPECT_EQ(cargo_ordel(root, {"version"}),
            (Outcome{"",
                     "ordel: cannot build the task runner: " + (src / "util/loop").string() +
                         " leads to a directory that the sources hold already\n",
                     1}));
}

// A C++ compiler that logs every run to PROBE_LOG and, while
// PROBE_STATIC_FAILS is set, fails a static link with that text as the
// linker would.
fs::path logging_compiler() {
  fs::path compiler = checkouts() / "logging-c++";
  write_file(compiler, "#!/bin/sh\necho \"$*\" >> \"$PROBE_LOG\"\n"
                       "case \" $* \" in *\" -static \"*)\n"
                       "  if [ -n \"$PROBE_STATIC_FAILS\" ]; then\n"
                       "    echo \"$PROBE_STATIC_FAILS\" >&2\n"
                       "    echo 'collect2: error: ld returned 1 exit status' >&2\n"
                       "    exit 1\n  fi ;;\nesac\nexec c++ \"$@\"\n");
  fs::permissions(compiler, fs::perms::owner_all);
  return compiler;
}

// The lines of the file at `path` that `keep` takes.
std::vector<std::string> lines_of(const fs::path &path,
                                  const std::function<bool(const std::string &)> &keep) {
  std::vector<std::string> lines;
  std::istringstream text(WorkspaceTest::read(path));
  for (std::string line; std::getline(text, line);) {
    if (keep(line)) {
      lines.push_back(line);
    }
  }
  return lines;
}

std::set<std::string> to_set(const std::vector<std::string> &lines) {
  return {lines.begin(), lines.end()};
}

bool is_link(const std::string &run) {
  return (" " + run + " ").find(" -c ") == std::string::npos &&
         (" " + run + " ").find(" --version ") == std::string::npos;
}

// A failed static link fails the build with the linker's own words; a
// shared link stands in only where the static libraries are missing.
TEST_F(Checkout, AFailedLinkSaysWhy) {
  const fs::path root = checkout("probe-link");
  fs::remove_all(target_dir(root));
  const fs::path compiler = logging_compiler();
  const fs::path log = checkouts() / "link.log";
  fs::remove(log);
  ScopedEnv cxx("CXX", compiler.string());
  ScopedEnv logged("PROBE_LOG", log.string());
  {
    ScopedEnv fails("PROBE_STATIC_FAILS",
                    "/usr/bin/ld: final link failed: No space left on device");
    EXPECT_EQ(cargo_ordel(root, {"version"}),
              (Outcome{"",
                       "ordel: cannot build the task runner: " + compiler.string() +
                           " failed: /usr/bin/ld: final link failed: No space left on device\n"
                           "collect2: error: ld returned 1 exit status\n",
                       1}));
  }
  // With space again the program is linked statically, as it always is.
  EXPECT_EQ(cargo_ordel(root, {"version"}), (Outcome{"0.3.0\n", "", 0}));
  std::vector<std::string> links = lines_of(log, is_link);
  ASSERT_EQ(links.size(), 2U);
  EXPECT_TRUE(links.back().ends_with(" -static")) << links.back();

  const std::string main = WorkspaceTest::read(root / "ordel/src/main.cpp");
  write_file(root / "ordel/src/main.cpp", marked_main(main, "S "));
  ScopedEnv fails("PROBE_STATIC_FAILS",
                  "/usr/bin/ld: cannot find -lstdc++: No such file or directory");
  EXPECT_EQ(cargo_ordel(root, {"nope"}), (Outcome{"", marked_usage("S "), 1}));
  links = lines_of(log, is_link);
  ASSERT_EQ(links.size(), 4U);
  EXPECT_FALSE(links.back().ends_with(" -static")) << links.back();
}

// A source that does not compile is named in the compiler's words as the
// checkout has it, the file to edit, not the build's copy of it.
TEST_F(Checkout, ACompileErrorNamesTheCheckoutsFile) {
  const fs::path root = checkout("probe-error");
  const fs::path main = root / "ordel/src/main.cpp";
  const std::string original = WorkspaceTest::read(main);
  const std::string opening = "namespace ordel {\n";
  const std::size_t line =
      std::count(original.begin(),
                 original.begin() + static_cast<std::ptrdiff_t>(original.find(opening)), '\n') +
      2;
  const std::string broken = "int probe_broken = ;";
  write_file(main, replace_once(original, opening, opening + broken + "\n"));
  const Outcome outcome = cargo_ordel(root, {"version"});
  EXPECT_TRUE(outcome.err.starts_with("ordel: cannot build the task runner: "));
  // The column of the semicolon.
  const std::string said = main.string() + ":" + std::to_string(line) + ":" +
                           std::to_string(broken.size()) + ": error: ";
  EXPECT_NE(outcome.err.find(said), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find(broken), std::string::npos) << outcome.err;
  EXPECT_EQ(outcome.err.find("/compile/src/"), std::string::npos) << outcome.err;
  EXPECT_EQ(outcome.status, 1);
}

// Every build of a checkout compiles at the same paths, so that a compiler
// cache (CXX="ccache g++") finds what it compiled before.
TEST_F(Checkout, BuildsOfACheckoutCompileAtTheSamePaths) {
  const fs::path root = checkout("probe-paths");
  fs::remove_all(target_dir(root));
  const fs::path log = checkouts() / "paths.log";
  fs::remove(log);
  ScopedEnv cxx("CXX", logging_compiler().string());
  ScopedEnv logged("PROBE_LOG", log.string());
  const auto is_compile = [](const std::string &run) {
    return !is_link(run) && run.find(" -c ") != std::string::npos;
  };
  EXPECT_EQ(cargo_ordel(root, {"version"}), (Outcome{"0.3.0\n", "", 0}));
  const std::vector<std::string> first = lines_of(log, is_compile);
  const std::string main = WorkspaceTest::read(root / "ordel/src/main.cpp");
  write_file(root / "ordel/src/main.cpp", marked_main(main, "P "));
  fs::remove(log);
  EXPECT_EQ(cargo_ordel(root, {"nope"}), (Outcome{"", marked_usage("P "), 1}));
  // The compiles run in parallel, so in any order.
  EXPECT_EQ(to_set(first), to_set(lines_of(log, is_compile)));
  EXPECT_EQ(first.size(), 2U); // one run per group
}

// The compiler that CXX names builds the program, and only a C++20
// compiler that is there.
TEST_F(Checkout, TheCompilerOfCxxBuildsTheProgram) {
  const fs::path root = checkout("probe-cxx");
  // No programs kept from an earlier run of this test.
  fs::remove_all(target_dir(root));
  EXPECT_EQ(cargo_ordel(root, {"version"}), (Outcome{"0.3.0\n", "", 0}));
  {
    ScopedEnv cxx("CXX", "clang++");
    EXPECT_EQ(on_terminal_in(root, "version"), "ordel: building the task runner\n0.3.0\n");
    EXPECT_EQ(on_terminal_in(root, "version"), "0.3.0\n");
  }
  EXPECT_EQ(on_terminal_in(root, "version"), "0.3.0\n");
  ScopedEnv cxx("CXX", "no-such-c++");
  EXPECT_EQ(cargo_ordel(root, {"version"}),
            (Outcome{"",
                     "ordel: cannot build the task runner: no C++20 compiler, no-such-c++ (CXX) "
                     "is missing (Debian package: g++)\n",
                     1}));
}

// Two files that define the same name in unnamed namespaces fail the build
// whatever the number of jobs, as the test build's one-unit check does.
TEST_F(Checkout, TheProgramDoesNotDependOnTheJobCount) {
  const fs::path root = checkout("probe-clash");
  for (const std::string name : {"zz_a", "zz_b"}) {
    write_file(root / "ordel/src" / (name + ".cpp"),
               "namespace {\nint probe_helper() { return 1; }\n}\nint " + name +
                   "() { return probe_helper(); }\n");
  }
  for (const std::string jobs : {"1", "8"}) {
    ScopedEnv target("CARGO_TARGET_DIR", target_dir(root).string());
    const Outcome outcome = WorkspaceTest::run(
        k_cargo, {"run", "-q", "-j", jobs, "-p", "ordel", "--", "version"}, root);
    EXPECT_NE(outcome.err.find("redefinition"), std::string::npos) << jobs << outcome.err;
    EXPECT_EQ(outcome.status, 1) << jobs;
  }
}

// Run through a link to one checkout, then with the link moved to another,
// each checkout's task runner acts on that checkout alone.
TEST_F(Checkout, ABuildThroughALinkBelongsToWhereItLed) {
  const fs::path a = checkout("a");
  const fs::path b = checkout("b");
  set_manifest_version(b, "0.3.0", "0.9.0");
  const fs::path link = checkouts() / "current";
  const fs::path shared = target_dir(a);
  const auto through_link = [&](const std::vector<std::string> &args) {
    ScopedEnv target("CARGO_TARGET_DIR", shared.string());
    std::vector<std::string> line = {
        "run", "-q", "--manifest-path", (link / "Cargo.toml").string(), "-p", "ordel", "--"};
    line.insert(line.end(), args.begin(), args.end());
    return WorkspaceTest::run(k_cargo, line, checkouts());
  };
  fs::remove_all(link);
  fs::create_directory_symlink(a, link);
  EXPECT_EQ(through_link({"version"}), (Outcome{"0.3.0\n", "", 0}));
  fs::remove(link);
  fs::create_directory_symlink(b, link);
  EXPECT_EQ(cargo_ordel(a, {"version"}, shared), (Outcome{"0.3.0\n", "", 0}));
  EXPECT_EQ(cargo_ordel(a, {"version", "set", "0.4.0"}, shared).out, "version: 0.3.0 -> 0.4.0\n");
  EXPECT_EQ(through_link({"version"}), (Outcome{"0.9.0\n", "", 0}));
  EXPECT_EQ(cargo_ordel(a, {"version"}, shared), (Outcome{"0.4.0\n", "", 0}));
}

} // namespace
} // namespace ordel::test
