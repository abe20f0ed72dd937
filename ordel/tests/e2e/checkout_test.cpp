// `cargo ordel` as a user meets it: copies of the sample workspace outside
// this repository, each with its own copy of ordel/ as a member, reached
// through the workspace's alias with real cargo, git, CMake and compiler.
// The cargo runs use Debian's Rust toolchain, one of them rustup's. They
// build ordel through cargo, which takes minutes the first time; they fail,
// and never skip, without these tools.
#include <fstream>
#include <functional>
#include <regex>
#include <set>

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
  // Its build script looks edited, so that cargo builds ordel for it even
  // if another checkout used its target directory last.
  static fs::path checkout(const std::string &name) {
    fs::path root = checkouts() / name;
    mirror(k_sample, root, {"target", "ordel"});
    fs::remove_all(root / "target");
    mirror(k_ordel_source, root / "ordel");
    fs::last_write_time(root / "ordel/build.rs", fs::file_time_type::clock::now());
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

  const Outcome unregistered = cargo_ordel(root, {"layers"});
  EXPECT_EQ(unregistered.out, "");
  EXPECT_EQ(unregistered.err, "ordel: velmora-synth: not registered in ordel LAYERS\n");
  EXPECT_EQ(unregistered.status, 1);

  // The row goes beside mix's, at layer 3.
  const fs::path table = root / "ordel/src/checks/layer_table.h";
  std::string text = WorkspaceTest::read(table);
  const std::regex mix_row(R"((\n[ \t]*)\{"mix", 3\},)");
  ASSERT_TRUE(std::regex_search(text, mix_row)) << text;
  text = std::regex_replace(text, mix_row, R"($&$1{"synth", 3},)",
                            std::regex_constants::format_first_only);
  write_file(table, text);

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

  // rustup's cargo, with its own rustc; the test fails without it.
  const Outcome which = WorkspaceTest::run("rustup", {"which", "cargo"}, root);
  ASSERT_EQ(which.status, 0) << "rustup's cargo is needed here: " << which.err;
  const fs::path rustup_cargo = which.out.substr(0, which.out.find('\n'));
  ASSERT_TRUE(fs::exists(rustup_cargo)) << rustup_cargo;

  struct CargoCase {
    fs::path cargo;
    fs::path toolchain;
  };
  ScopedEnv target("CARGO_TARGET_DIR", target_dir(root).string());
  for (const CargoCase &c :
       {CargoCase{k_cargo, k_toolchain}, CargoCase{rustup_cargo, rustup_cargo.parent_path()}}) {
    ScopedEnv path("PATH", c.toolchain.string() + ":" + (prefix / "bin").string() + ":" + m_path);
    const Outcome outcome = WorkspaceTest::run(c.cargo, {"ordel", "version"}, root);
    EXPECT_EQ(outcome.out, "0.3.0\n") << c.cargo;
    EXPECT_EQ(outcome.err, "") << c.cargo;
    EXPECT_EQ(outcome.status, 0) << c.cargo;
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
  const std::vector<LauncherCase> cases = {
      {{"version"}, Sink::capture, "0.3.0\n", "", 0},
      {{"nope"}, Sink::capture, "", k_usage, 1},
      {{"version"},
       Sink::full,
       "",
       "failed printing to stdout: No space left on device (os error 28)\n",
       101},
      {{"version", "set", "caf\xFF"},
       Sink::capture,
       "",
       "ordel: argument is not valid Unicode: caf\xEF\xBF\xBD\n",
       1},
  };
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
// one's target directory gets the other's launcher, which says so instead
// of judging the other checkout.
TEST_F(Checkout, CheckoutsSharingATargetDirectoryAreNeverMixedUp) {
  const fs::path a = checkout("a");
  const fs::path b = checkout("b");
  write_file(b / "Cargo.toml", replace_once(WorkspaceTest::read(b / "Cargo.toml"),
                                            "version = \"0.3.0\"", "version = \"0.9.0\""));
  const fs::path shared = target_dir(a);
  EXPECT_EQ(cargo_ordel(b, {"version"}, shared).out, "0.9.0\n");

  const Outcome mixed = cargo_ordel(a / "crates" / "mix", {"version"}, shared);
  EXPECT_EQ(mixed.out, "");
  EXPECT_EQ(mixed.err,
            "ordel: cargo ran the ordel built for " + (b / "ordel").string() + ", not the one of " +
                (a / "ordel").string() + " (the two share a target directory); `touch " +
                (a / "ordel/build.rs").string() + "` makes cargo build this one again\n");
  EXPECT_EQ(mixed.status, 1);

  fs::last_write_time(a / "ordel/build.rs", fs::file_time_type::clock::now());
  const Outcome rebuilt = cargo_ordel(a, {"version"}, shared);
  EXPECT_EQ(rebuilt.out, "0.3.0\n");
  EXPECT_EQ(rebuilt.status, 0) << rebuilt.err;
}

// Each missing piece of the C++ build is named in one line, with the Debian
// package that brings it, in place of CMake's output.
TEST_F(Checkout, MissingBuildToolsAreNamedInOneLine) {
  const fs::path root = checkout("a");
  // A target directory where ordel was never built, so that each run
  // starts from the checks before the first configure.
  const fs::path unbuilt = k_cargo_dir / "target-unbuilt";
  fs::remove_all(unbuilt);
  const fs::path gcc7 = checkouts() / "gcc7";
  write_file(gcc7, "#!/bin/sh\nexec g++ -U__GNUC__ -D__GNUC__=7 -U__GNUC_MINOR__ "
                   "-D__GNUC_MINOR__=5 \"$@\"\n");
  fs::permissions(gcc7, fs::perms::owner_all);

  struct ToolCase {
    fs::path path;
    std::optional<std::string> cxx;
    std::optional<std::string> toolchain_file;
    std::string line;
  };
  const std::vector<ToolCase> cases = {
      {toolchain_without("cmake", {"cmake"}), {}, {}, "cmake is missing (Debian package: cmake)"},
      {toolchain_without("generators", {"ninja", "make"}),
       {},
       {},
       "ninja or make is missing (Debian package: ninja-build or make)"},
      {toolchain_without("compilers", {"c++", "g++", "clang++"}),
       {},
       {},
       "no C++20 compiler, c++ is missing (Debian package: g++)"},
      {k_toolchain,
       gcc7.string(),
       {},
       "the C++ compiler (GNU 7.5.0) does not support C++20 (Debian package: g++)"},
  };
  for (const ToolCase &c : cases) {
    ScopedEnv path("PATH", c.path.string());
    ScopedEnv cxx("CXX", c.cxx);
    ScopedEnv toolchain_file("CMAKE_TOOLCHAIN_FILE", c.toolchain_file);
    ScopedEnv rustc("RUSTC", (k_toolchain / "rustc").string());
    const Outcome outcome = cargo_ordel(root, {"version"}, unbuilt);
    EXPECT_EQ(outcome.out, "");
    // The build script's standard error is the one line.
    EXPECT_TRUE(outcome.err.ends_with(
        "\n  --- stderr\n  ordel: cannot build the task runner: " + c.line + "\n"))
        << outcome.err;
    EXPECT_EQ(outcome.err.find("--- stdout"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.status, 101);
  }

  // A first build says what takes the time on the terminal, where cargo -q
  // shows nothing.
  ScopedEnv cxx("CXX", gcc7.string());
  ScopedEnv target("CARGO_TARGET_DIR", unbuilt.string());
  const Outcome announced = on_terminal(k_cargo.string() + " ordel version", root);
  EXPECT_TRUE(announced.out.starts_with(
      "ordel: building the task runner with CMake (the first build takes a minute or so)\r\n"))
      << announced.out;
}

} // namespace
} // namespace ordel::test
