// What the programs do when their own output cannot be written.
#include "support/workspace.h"
#include "sys/sys_error.h"

namespace ordel::test {
namespace {

using Streams = WorkspaceTest;

struct StreamCase {
  Sink out;
  Sink err;
  std::string err_text;
  int status;
};

// How a failed write to each kind of sink is described, and the sinks that
// count as not open at all.
#ifdef _WIN32
const Sink k_refusing = Sink::read_only;
const std::string k_refused = sys::os_error(5).text;       // access denied
const std::string k_pipe_closed = sys::os_error(232).text; // the pipe is being closed
const std::vector<Sink> k_not_open = {Sink::closed, Sink::stale};
#else
const Sink k_refusing = Sink::full;
const std::string k_refused = "No space left on device (os error 28)";
const std::string k_pipe_closed = "Broken pipe (os error 32)";
const std::vector<Sink> k_not_open = {Sink::closed};
#endif

// `ordel ci` with a failing first step writes its report to stdout and the
// error line to stderr.
TEST_F(Streams, OrdelReportAndErrorLine) {
  respond("cargo-fmt", "", "", "1");
  const std::string error_line = child_failed_line("cargo fmt --all -- --check");
  std::vector<StreamCase> cases = {
      {Sink::capture, Sink::capture, error_line, 1},
      {k_refusing, Sink::capture, "failed printing to stdout: " + k_refused + "\n", 101},
      {Sink::broken_pipe, Sink::capture, "failed printing to stdout: " + k_pipe_closed + "\n", 101},
      {Sink::capture, k_refusing, "", 101},
      {Sink::capture, Sink::broken_pipe, "", 101},
  };
  for (const Sink not_open : k_not_open) {
    cases.push_back({not_open, Sink::capture, error_line, 1});
    cases.push_back({Sink::capture, not_open, "", 1});
  }
  for (const StreamCase &c : cases) {
    const Outcome outcome = launch({.program = ORDEL_E2E_PATH,
                                    .args = {"ci"},
                                    .cwd = elsewhere(),
                                    .out = c.out,
                                    .err = c.err});
    EXPECT_EQ(outcome.err, c.err_text);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.out, c.out == Sink::capture ? "FAIL  fmt\n" : "");
  }
}

TEST_F(Streams, StdoutThatIsNotOpenIsNotHandedToAChild) {
  // The child inherits the null device, not a closed stream that a file
  // could take the place of.
  respond("cargo", "child output\n", "", "0");
  for (const Sink not_open : k_not_open) {
    const Outcome outcome = launch(
        {.program = ORDEL_E2E_PATH, .args = {"parity"}, .cwd = elsewhere(), .out = not_open});
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
  }
}

// The built velmora-web; none in a build of ordel/ alone.
const char *const k_velmora_web =
#ifdef VELMORA_WEB_PATH
    VELMORA_WEB_PATH;
#else
    nullptr;
#endif

TEST_F(Streams, VelmoraWebLine) {
  if (k_velmora_web == nullptr) {
    GTEST_SKIP() << "velmora-web is not built here: this build has ordel/ alone";
  }
  const std::string line =
      "velmora-web only runs in the browser: build it with `trunk build --release` in "
      "apps/velmora-web\n";
  std::vector<StreamCase> cases = {
      {Sink::capture, Sink::capture, line, 0},
      {Sink::capture, k_refusing, "", 101},
      {Sink::capture, Sink::broken_pipe, "", 101},
  };
  for (const Sink not_open : k_not_open) {
    cases.push_back({Sink::capture, not_open, "", 0});
  }
  for (const StreamCase &c : cases) {
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{}, {"--help", "anything"}}) {
      const Outcome outcome = launch(
          {.program = k_velmora_web, .args = args, .cwd = elsewhere(), .out = c.out, .err = c.err});
      EXPECT_EQ(outcome.out, "");
      EXPECT_EQ(outcome.err, c.err_text);
      EXPECT_EQ(outcome.status, c.status);
    }
  }
}

} // namespace
} // namespace ordel::test
