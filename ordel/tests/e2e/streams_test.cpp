// What the programs do when their own output cannot be written.
#include "support/linux_helpers.h"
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

// How a write to a closed pipe is described, and the sinks that count as
// not open at all.
#ifdef _WIN32
const std::string k_pipe_closed = sys::os_error(232).text; // the pipe is being closed
const std::vector<Sink> k_not_open = {Sink::closed, Sink::stale};
#else
const std::string k_pipe_closed = "Broken pipe (os error 32)";
const std::vector<Sink> k_not_open = {Sink::closed};
#endif

// A sink on which every write fails, and how the failure is described; none
// where the tests have no such sink.
struct Refusing {
  Sink sink;
  std::string text;
};
#ifdef _WIN32
const std::optional<Refusing> k_refusing = Refusing{Sink::read_only, sys::os_error(5).text};
#elif defined(ORDEL_LINUX_HELPERS)
const std::optional<Refusing> k_refusing =
    Refusing{Sink::full, "No space left on device (os error 28)"};
#else
const std::optional<Refusing> k_refusing;
#endif

// `ordel ci` with a failing first step writes its report to stdout and the
// error line to stderr.
TEST_F(Streams, OrdelReportAndErrorLine) {
  respond("cargo-fmt", "", "", "1");
  const std::string error_line = child_failed_line("cargo fmt --all -- --check");
  std::vector<StreamCase> cases = {
      {Sink::capture, Sink::capture, error_line, 1},
      {Sink::broken_pipe, Sink::capture, "failed printing to stdout: " + k_pipe_closed + "\n", 101},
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

// A sink that refuses every write: ordel names the stream it could not
// write on stderr; velmora-web, which writes to stderr alone, just fails.
TEST_F(Streams, RefusedWrites) {
  if (!k_refusing) {
    GTEST_SKIP() << "no sink here on which every write fails: /dev/full is Linux's";
  }
  respond("cargo-fmt", "", "", "1");
  struct RefusedCase {
    const char *program;
    std::vector<std::string> args;
    Sink out;
    Sink err;
    std::string out_text;
    std::string err_text;
  };
  const Sink refusing = k_refusing->sink;
  std::vector<RefusedCase> cases = {
      {ORDEL_E2E_PATH,
       {"ci"},
       refusing,
       Sink::capture,
       "",
       "failed printing to stdout: " + k_refusing->text + "\n"},
      {ORDEL_E2E_PATH, {"ci"}, Sink::capture, refusing, "FAIL  fmt\n", ""},
  };
  if (k_velmora_web != nullptr) {
    cases.push_back({k_velmora_web, {}, Sink::capture, refusing, "", ""});
    cases.push_back({k_velmora_web, {"--help", "anything"}, Sink::capture, refusing, "", ""});
  }
  for (const RefusedCase &c : cases) {
    const Outcome outcome = launch(
        {.program = c.program, .args = c.args, .cwd = elsewhere(), .out = c.out, .err = c.err});
    EXPECT_EQ(outcome, (Outcome{c.out_text, c.err_text, 101})) << c.program;
  }
}

} // namespace
} // namespace ordel::test
