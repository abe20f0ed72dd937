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
    pass_every_step();
  }

  // A workspace in which every step passes.
  static void pass_every_step() {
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
    EXPECT_EQ(ordel(args), (Outcome{"fmt says hello\n" + k_ci_passed, "", 0}));
    EXPECT_EQ(call_lines(), k_all_calls);
    for (const Call &call : calls()) {
      EXPECT_EQ(call.working_dir, root().string());
    }
  }
}

// The first step that fails ends the run: the report so far with FAIL for
// it, its own error line, and no step after it.
TEST_F(Ci, StopsAtTheFirstFailingStep) {
  struct FailureCase {
    // The response that makes the step fail: key, stdout, stderr, exit.
    std::string key;
    std::string out;
    std::string err;
    std::string exit;
    // What ci prints before its report, and its error output.
    std::string printed;
    std::string expected_err;
  };
  // In the order of the steps, each making one call of k_all_calls.
  const std::vector<std::string> steps = {"fmt", "clippy", "test", "assets", "layers", "wasm"};
  const std::vector<FailureCase> cases = {
      {"cargo-fmt", "Diff in src/lib.rs\n", "", "1", "Diff in src/lib.rs\n",
       child_failed_line("cargo fmt --all -- --check")},
      {"cargo-clippy", "warning: unused\n", "error: could not compile\n", "101",
       "fmt says hello\nwarning: unused\n",
       "error: could not compile\n" +
           child_failed_line("cargo clippy --workspace --all-targets -- -D warnings")},
      {"cargo-test", "test result: FAILED.\n", "", "101", "fmt says hello\ntest result: FAILED.\n",
       child_failed_line("cargo test --workspace")},
      {"git", "art/a.png\nlogo.svg\n", "", "0", "fmt says hello\n",
       "ordel: assets without an ATTRIBUTION.md row:\n  logo.svg\n"},
      // Every violation, in one error.
      {"cargo-metadata",
       R"({"packages":[{"name":"velmora-model","dependencies":[{"name":"velmora-engine"}]},)"
       R"({"name":"velmora-synth"}]})",
       "", "0", "fmt says hello\nassets: ok\n",
       "ordel: velmora-model (L2) depends upward on velmora-engine (L4)\n"
       "velmora-synth: not registered in ordel LAYERS\n"},
      {"cargo-check", "", "error[E0433]\n", "101", "fmt says hello\nassets: ok\nlayers: ok\n",
       "error[E0433]\n" + child_failed_line("cargo " + k_wasm_args)},
  };
  for (std::size_t failing = 0; failing < cases.size(); ++failing) {
    const FailureCase &c = cases[failing];
    SCOPED_TRACE(steps[failing]);
    std::string report;
    for (std::size_t step = 0; step < failing; ++step) {
      report += "ok    " + steps[step] + "\n";
    }
    report += "FAIL  " + steps[failing] + "\n";
    reset_fakes();
    pass_every_step();
    respond(c.key, c.out, c.err, c.exit);
    EXPECT_EQ(ordel({"ci"}), (Outcome{c.printed + report, c.expected_err, 1}));
    EXPECT_EQ(call_lines(), first_calls(failing + 1));
  }
}

} // namespace
} // namespace ordel::test
