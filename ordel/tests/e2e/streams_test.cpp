// What the programs do when their own output cannot be written.
#include "support/redirect.h"
#include "support/workspace.h"

namespace ordel::test {
namespace {

using Streams = WorkspaceTest;

#ifndef _WIN32

struct StreamCase {
  Sink out;
  Sink err;
  std::string err_text;
  int status;
};

// `ordel ci` with a failing first step writes its report to stdout and the
// error line to stderr.
TEST_F(Streams, OrdelReportAndErrorLine) {
  respond("cargo-fmt", "", "", "1");
  const std::string error_line = "ordel: cargo fmt --all -- --check failed\n";
  const std::vector<StreamCase> cases = {
      {Sink::capture, Sink::capture, error_line, 1},
      {Sink::closed, Sink::capture, error_line, 1},
      {Sink::full, Sink::capture,
       "failed printing to stdout: No space left on device (os error 28)\n", 101},
      {Sink::broken_pipe, Sink::capture, "failed printing to stdout: Broken pipe (os error 32)\n",
       101},
      {Sink::capture, Sink::closed, "", 1},
      {Sink::capture, Sink::full, "", 101},
      {Sink::capture, Sink::broken_pipe, "", 101},
  };
  for (const StreamCase &c : cases) {
    const Outcome outcome = run_redirected(ORDEL_E2E_PATH, {"ci"}, elsewhere(), c.out, c.err);
    EXPECT_EQ(outcome.err, c.err_text);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.out, c.out == Sink::capture ? "FAIL  fmt\n" : "");
  }
}

TEST_F(Streams, ClosedStdoutIsNotHandedToAChild) {
  // The child inherits the null device, not a closed descriptor that a file
  // could take.
  respond("cargo", "child output\n", "", "0");
  const Outcome outcome =
      run_redirected(ORDEL_E2E_PATH, {"parity"}, elsewhere(), Sink::closed, Sink::capture);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
}

TEST_F(Streams, VelmoraWebLine) {
#ifdef VELMORA_WEB_PATH
  const std::string line =
      "velmora-web only runs in the browser: build it with `trunk build --release` in "
      "apps/velmora-web\n";
  const std::vector<StreamCase> cases = {
      {Sink::capture, Sink::capture, line, 0},
      {Sink::capture, Sink::closed, "", 0},
      {Sink::capture, Sink::full, "", 101},
      {Sink::capture, Sink::broken_pipe, "", 101},
  };
  for (const StreamCase &c : cases) {
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{}, {"--help", "anything"}}) {
      const Outcome outcome = run_redirected(VELMORA_WEB_PATH, args, elsewhere(), c.out, c.err);
      EXPECT_EQ(outcome.out, "");
      EXPECT_EQ(outcome.err, c.err_text);
      EXPECT_EQ(outcome.status, c.status);
    }
  }
#endif
}

#endif

} // namespace
} // namespace ordel::test
