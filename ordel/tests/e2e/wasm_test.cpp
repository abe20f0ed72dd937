// `ordel wasm` against the test's own workspace.
#include <fstream>

#include "support/workspace.h"

namespace ordel::test {
namespace {

using Wasm = WorkspaceTest;

TEST_F(Wasm, AddsTheWebAppOnlyWhenItsManifestExists) {
  struct WasmCase {
    std::string layout; // "", "file" or "directory"
    std::string args;
  };
  const std::vector<WasmCase> cases = {
      {"", k_wasm_args},
      {"file", k_wasm_web_args},
      {"directory", k_wasm_web_args},
  };
  // The fake cargo exits with 1 in every case, so one run shows both the arguments it was given
  // and the failure line that quotes them.
  respond("cargo", "", "", "1");
  for (const WasmCase &c : cases) {
    // Clears the previous case's layout; remove_all also copes with a manifest that is a
    // directory.
    fs::remove_all(root() / "apps");
    // The log is emptied for each case, so that the count of one call below covers this run alone.
    fs::remove(fake_dir() / "calls.log");
    if (c.layout == "file") {
      write("apps/velmora-web/Cargo.toml", "[package]\n");
    } else if (c.layout == "directory") {
      // A directory of that name counts as an existing manifest: the same arguments are expected
      // as for a file.
      fs::create_directories(root() / "apps/velmora-web/Cargo.toml");
    }
    // Started elsewhere, and with a manifest there that must not count.
    fs::create_directories(elsewhere() / "apps/velmora-web");
    std::ofstream(elsewhere() / "apps/velmora-web/Cargo.toml") << "[package]\n";
    const Outcome outcome = ordel({"wasm", "extra", "words"});
    EXPECT_EQ(outcome.err, child_failed_line("cargo " + c.args));
    EXPECT_EQ(outcome.status, 1);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].line(), c.args);
    EXPECT_EQ(calls()[0].working_dir, root().string());
  }
}

TEST_F(Wasm, PassesWhenCargoDoes) {
  // On success cargo's stderr comes through unchanged, with nothing added by ordel.
  respond("cargo", "", "   Compiling velmora-time\n", "0");
  EXPECT_EQ(ordel({"wasm"}), (Outcome{"", "   Compiling velmora-time\n", 0}));
}

} // namespace
} // namespace ordel::test
