// `ordel layers` against the test's own workspace, with the fake cargo and with
// real `cargo metadata` on a workspace of stub crates.
#include <algorithm>
#include <list>

#include "support/workspace.h"

namespace ordel::test {
namespace {

const std::vector<std::string> k_metadata_args{"metadata", "--format-version", "1", "--no-deps"};

const std::string k_clean_metadata =
    R"({"packages":[{"name":"velmora-model","dependencies":[{"name":"velmora-time","kind":null}]},)"
    R"({"name":"velmora-cli","dependencies":[{"name":"egui","kind":null}]}],"version":1})";

using Layers = WorkspaceTest;

TEST_F(Layers, PassesAndRunsCargoMetadataInTheWorkspaceRoot) {
  // Neither cargo's exit status nor its complaints on stderr count.
  respond("cargo", k_clean_metadata + "\n", "warning: something\n", "3");
  EXPECT_EQ(ordel({"layers", "extra", "words"}), (Outcome{"layers: ok\n", "", 0}));
  EXPECT_EQ(calls(), (std::vector<Call>{{"cargo", root().string(), k_metadata_args}}));
}

TEST_F(Layers, StartsCargoFromThePathWhateverCargoSays) {
  install_fake("other-cargo");
  respond("cargo", k_clean_metadata);
  ScopedEnv cargo("CARGO", "other-cargo");
  EXPECT_EQ(ordel({"layers"}).out, "layers: ok\n");
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].program, "cargo");
}

TEST_F(Layers, ReportsAllViolationsOnePerLine) {
  respond("cargo",
          R"({"packages":[{"name":"velmora-time","dependencies":[{"name":"velmora-model"}]},)"
          R"({"name":"velmora-synth"}]})");
  const Outcome outcome = ordel({"layers"});
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "ordel: velmora-time is standalone but depends on velmora-model\n"
                         "velmora-time (L0) depends upward on velmora-model (L2)\n"
                         "velmora-synth: not registered in ordel LAYERS\n");
  EXPECT_EQ(outcome.status, 1);
}

// Output that is no document: the reader's fault when cargo succeeded,
// cargo's own complaint when it failed.
TEST_F(Layers, OutputThatIsNoJsonDocument) {
  struct CargoCase {
    std::string out;
    std::string err;
    std::string exit;
    std::string message;
  };
  const std::string complaint = "error: failed to parse manifest at `/w/crates/a/Cargo.toml`\n\n"
                                "Caused by:\n  could not parse input as TOML\n";
  const std::string metadata = "cargo metadata --format-version 1 --no-deps";
  const std::vector<CargoCase> cases = {
      {"", "", "0", "ordel: EOF while parsing a value at line 1 column 0\n"},
      {"", "warning: odd\n", "0", "ordel: EOF while parsing a value at line 1 column 0\n"},
      {"{\"packages\":[]}\nerror: more\n", "", "0",
       "ordel: trailing characters at line 2 column 1\n"},
      {"{\"packages\":[\n", "", "0", "ordel: EOF while parsing a value at line 2 column 0\n"},
      {"", complaint, "101",
       child_failed_line(metadata, "error: failed to parse manifest at `/w/crates/a/Cargo.toml`\n\n"
                                   "Caused by:\n  could not parse input as TOML")},
      {"", "", "101", child_failed_line(metadata)},
      {"", " \r\n\t\n", "101", child_failed_line(metadata)},
      {"{\"packages\":[\n", "error: broken \xFF  \n", "2",
       child_failed_line(metadata, "error: broken \xEF\xBF\xBD")},
      {"{\"packages\":[]}\nerror: more\n", "error: x\n", "101",
       child_failed_line(metadata, "error: x")},
#ifndef _WIN32
      {"", "error: killed\n", "signal", child_failed_line(metadata, "error: killed")},
#endif
  };
  for (const CargoCase &c : cases) {
    respond("cargo", c.out, c.err, c.exit);
    const Outcome outcome = ordel({"layers"});
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c.message) << c.out << " / " << c.exit;
    EXPECT_EQ(outcome.status, 1);
  }
}

// A document is judged whatever cargo's status, and its complaint unread.
TEST_F(Layers, FailingCargoWithADocumentIsJudged) {
  respond("cargo", R"({"packages":[{"name":"velmora-synth"}]})", "error: odd\n", "101");
  const Outcome violations = ordel({"layers"});
  EXPECT_EQ(violations.err, "ordel: velmora-synth: not registered in ordel LAYERS\n");
  EXPECT_EQ(violations.status, 1);

  respond("cargo", k_clean_metadata, "error: odd\n", "101");
  const Outcome clean = ordel({"layers"});
  EXPECT_EQ(clean.out, "layers: ok\n");
  EXPECT_EQ(clean.err, "");
  EXPECT_EQ(clean.status, 0);
}

TEST_F(Layers, DrainsBothStreamsOfAChattyCargo) {
  // 4 MiB to each stream, stderr first: more than any pipe holds.
  respond_file("cargo.flood", std::to_string(4 << 20));
  const Outcome outcome = ordel({"layers"});
  EXPECT_EQ(outcome.err, "ordel: expected value at line 1 column 1\n");
  EXPECT_EQ(outcome.status, 1);
}

TEST_F(Layers, CargoMissingFromTheSearchPath) {
  fs::remove(tool("cargo"));
  ScopedEnv path("PATH", tools().string());
  ScopedEnv cargo("CARGO", tool("git").string());
  const Outcome outcome = ordel({"layers"});
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "ordel: program not found\n");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(calls().empty());
}

// A stub crate at `dir` (below the workspace root unless absolute);
// `manifest_tail` follows [package].
void stub_crate(const fs::path &dir, const std::string &name,
                const std::string &manifest_tail = "") {
  WorkspaceTest::write(dir / "Cargo.toml", "[package]\nname = \"" + name +
                                               "\"\nversion = \"0.1.0\"\nedition = \"2021\"\n\n" +
                                               manifest_tail);
  WorkspaceTest::write(dir / "src/lib.rs", "");
}

// A dependency on the stub crate velmora-{short} in crates/{short}.
std::string path_dependency(const std::string &short_name) {
  return "velmora-" + short_name + " = { path = \"../" + short_name + "\" }\n";
}

// The lines of an error message, in sorted order.
std::vector<std::string> sorted_lines(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Debian's cargo, the toolchain that the sample workspace is checked with,
// first on the search path in place of the fake one.
class RealCargo : public WorkspaceTest {
public:
  void SetUp() override {
    WorkspaceTest::SetUp();
#ifdef _WIN32
    GTEST_SKIP() << "the real tool is a Linux program here";
#else
    const fs::path toolchain = RUST_TOOLCHAIN_DIR;
    ASSERT_TRUE(fs::exists(toolchain / "cargo"))
        << "no cargo in " << toolchain << ": scripts/test installs the toolchain";
    fs::remove(tool("cargo"));
    m_env.emplace_back("PATH", tools().string() + k_path_list_separator + toolchain.string() +
                                   k_path_list_separator + get_env("PATH").value_or(""));
    m_env.emplace_back("CARGO_NET_OFFLINE", "true");
#endif
  }
  void TearDown() override {
    m_env.clear();
    WorkspaceTest::TearDown();
  }

private:
  std::list<ScopedEnv> m_env;
};

TEST_F(RealCargo, MetadataOfStubCrates) {
  write("Cargo.toml", "[workspace]\nmembers = [\"crates/*\"]\nresolver = \"2\"\n");
  // An outside library that is no workspace member.
  const fs::path winit = elsewhere() / "winit";
  stub_crate(winit, "winit");
  const std::string winit_dependency = "winit = { path = \"" + winit.generic_string() + "\" }\n";

  stub_crate("crates/time", "velmora-time", "[dependencies]\n" + path_dependency("model"));
  stub_crate("crates/model", "velmora-model", "[dev-dependencies]\n" + path_dependency("engine"));
  stub_crate("crates/engine", "velmora-engine",
             "[dependencies]\n" + path_dependency("playback") + winit_dependency);
  stub_crate("crates/playback", "velmora-playback");
  stub_crate("crates/mix", "velmora-mix", "[build-dependencies]\n" + path_dependency("engine"));
  stub_crate("crates/cli", "velmora-cli", "[dependencies]\n" + path_dependency("ui-egui"));
  stub_crate("crates/ui-egui", "velmora-ui-egui", "[dependencies]\n" + winit_dependency);
  stub_crate("crates/synth", "velmora-synth");

  const Outcome outcome = ordel({"layers"});
  EXPECT_EQ(outcome.out, "");
  ASSERT_TRUE(outcome.err.starts_with("ordel: ")) << outcome.err;
  // The order of the packages is cargo's own.
  EXPECT_EQ(sorted_lines(outcome.err.substr(7)),
            (std::vector<std::string>{
                "velmora-engine (L4) depends on UI crate winit",
                "velmora-mix (L3) depends upward on velmora-engine (L4)",
                "velmora-synth: not registered in ordel LAYERS",
                "velmora-time (L0) depends upward on velmora-model (L2)",
                "velmora-time is standalone but depends on velmora-model",
            }));
  EXPECT_LT(outcome.err.find("velmora-time is standalone"),
            outcome.err.find("velmora-time (L0) depends upward"));
  EXPECT_EQ(outcome.status, 1);

  fs::remove_all(root() / "crates");
  stub_crate("crates/model", "velmora-model", "[dependencies]\n" + path_dependency("time"));
  stub_crate("crates/time", "velmora-time");
  const Outcome clean = ordel({"layers"});
  EXPECT_EQ(clean.err, "");
  EXPECT_EQ(clean.out, "layers: ok\n");
  EXPECT_EQ(clean.status, 0);
}

TEST_F(RealCargo, MemberManifestThatDoesNotParse) {
  write("Cargo.toml", "[workspace]\nmembers = [\"crates/*\"]\nresolver = \"2\"\n");
  stub_crate("crates/time", "velmora-time");
  write("crates/broken/Cargo.toml", "[package\nname = \"velmora-broken\"\n");
  write("crates/broken/src/lib.rs", "");
  const Outcome outcome = ordel({"layers"});
  EXPECT_EQ(outcome.out, "");
  EXPECT_TRUE(outcome.err.starts_with(
      "ordel: " + child_failed("cargo metadata --format-version 1 --no-deps", "error: ")))
      << outcome.err;
  const std::string manifest = (root() / "crates/broken/Cargo.toml").string();
  EXPECT_NE(outcome.err.find("failed to parse manifest at `" + manifest + "`"), std::string::npos)
      << outcome.err;
  // cargo's complaint, trailing line feeds and all trimmed, ends the line.
  EXPECT_TRUE(outcome.err.ends_with("\n") && !outcome.err.ends_with("\n\n")) << outcome.err;
  EXPECT_EQ(outcome.status, 1);
}

} // namespace
} // namespace ordel::test
