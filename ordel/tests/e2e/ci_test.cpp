// `ordel ci` end to end: every step, in order, stopping at the first failure.
#include "support/workspace.h"

namespace ordel::test {
namespace {

const std::vector<std::string> k_all_calls = {
    "cargo fmt --all -- --check",
    "cargo clippy --workspace --all-targets -- -D warnings",
    "cargo test --workspace",
    "git ls-files --cached --others --exclude-standard",
    "cargo metadata --format-version 1 --no-deps",
    "cargo " + k_wasm_args,
};

class Ci : public WorkspaceTest {
public:
  void SetUp() override {
    WorkspaceTest::SetUp();
    // A workspace in which every step passes.
    respond("cargo", "", "", "0");
    respond("cargo-fmt", "fmt says hello\n");
    respond("git", "art/a.png\nsrc/lib.rs\n");
    write("ATTRIBUTION.md", "`art/`\n");
    respond("cargo-metadata", R"({"packages":[{"name":"velmora-model","dependencies":[]}]})");
  }

  // Each call as "{program} {arguments}", in the order made.
  static std::vector<std::string> call_lines() {
    std::vector<std::string> lines;
    for (const Call &call : calls()) {
      lines.push_back(call.program + " " + call.line());
    }
    return lines;
  }

  static std::vector<std::string> first_calls(std::size_t count) {
    return {k_all_calls.begin(), k_all_calls.begin() + static_cast<std::ptrdiff_t>(count)};
  }
};

TEST_F(Ci, AllStepsPass) {
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"ci"}, std::vector<std::string>{"ci", "extra", "--words"}}) {
    fs::remove(fake_dir() / "calls.log");
    const Outcome outcome = ordel(args);
    EXPECT_EQ(outcome.out, "fmt says hello\n" + k_ci_passed);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(call_lines(), k_all_calls);
    for (const Call &call : calls()) {
      EXPECT_EQ(call.working_dir, root().string());
    }
  }
}

TEST_F(Ci, FmtFailsFirst) {
  respond("cargo-fmt", "Diff in src/lib.rs\n", "", "1");
  const Outcome outcome = ordel({"ci"});
  EXPECT_EQ(outcome.out, "Diff in src/lib.rs\nFAIL  fmt\n");
  EXPECT_EQ(outcome.err, "ordel: cargo fmt --all -- --check failed\n");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(call_lines(), first_calls(1));
}

TEST_F(Ci, AssetsFails) {
  respond("git", "art/a.png\nlogo.svg\n");
  const Outcome outcome = ordel({"ci"});
  EXPECT_EQ(outcome.out, "fmt says hello\n"
                         "ok    fmt\n"
                         "ok    clippy\n"
                         "ok    test\n"
                         "FAIL  assets\n");
  EXPECT_EQ(outcome.err, "ordel: assets without an ATTRIBUTION.md row:\n  logo.svg\n");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(call_lines(), first_calls(4));
}

TEST_F(Ci, LayersFailsWithEveryViolation) {
  respond("cargo-metadata",
          R"({"packages":[{"name":"velmora-model","dependencies":[{"name":"velmora-engine"}]},)"
          R"({"name":"velmora-synth"}]})");
  const Outcome outcome = ordel({"ci"});
  EXPECT_EQ(outcome.out, "fmt says hello\n"
                         "assets: ok\n"
                         "ok    fmt\n"
                         "ok    clippy\n"
                         "ok    test\n"
                         "ok    assets\n"
                         "FAIL  layers\n");
  EXPECT_EQ(outcome.err, "ordel: velmora-model (L2) depends upward on velmora-engine (L4)\n"
                         "velmora-synth: not registered in ordel LAYERS\n");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(call_lines(), first_calls(5));
}

TEST_F(Ci, WasmFailsLast) {
  respond("cargo-check", "", "error[E0433]\n", "101");
  const Outcome outcome = ordel({"ci"});
  EXPECT_TRUE(outcome.out.ends_with("ok    layers\nFAIL  wasm\n")) << outcome.out;
  EXPECT_EQ(outcome.err, "error[E0433]\nordel: cargo " + k_wasm_args + " failed\n");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(call_lines(), k_all_calls);
}

} // namespace
} // namespace ordel::test
