// The platform layer's child processes, with the fake tool as the child.
#include <chrono>
#include <map>
#include <thread>

#include "support/fake_tool.h"
#include "support/memory.h"
#include "support/workspace.h"
#include "sys/process.h"
#include "sys/sys_error.h"

#ifndef _WIN32
#include <sys/wait.h>

#include <cerrno>
#endif
#ifdef __linux__
#include <csignal>
#endif

namespace ordel::test {
namespace {

using Process = WorkspaceTest;

sys::Command fake(const std::vector<std::string> &args) {
  return sys::Command{"cargo", args, WorkspaceTest::root().string()};
}

TEST_F(Process, CapturedRunDrainsBothStreamsWhileTheChildRuns) {
  // 100 MB to both streams, interleaved, stderr first: far more than a pipe
  // holds.
  constexpr std::size_t k_size = 100u << 20;
  respond_file("cargo.flood", std::to_string(k_size));
  respond_file("cargo.exit", "3");
  const std::size_t peak_before = peak_resident_bytes();
  auto captured = sys::run_captured(fake({"metadata"}));
  const std::size_t growth = peak_resident_bytes() - peak_before;
  ASSERT_TRUE(captured) << captured.error().text;
  EXPECT_EQ(captured->status.code, 3);
  EXPECT_EQ(captured->out.size(), k_size);
  EXPECT_EQ(captured->err.size(), k_size);
  EXPECT_EQ(captured->out.find_first_not_of('x'), std::string::npos);
  // What is kept and half as much again for the buffers' growth (three
  // times as much under AddressSanitizer), nothing more in proportion to the
  // child's output.
  const std::size_t kept = 2 * k_size;
  EXPECT_LT(growth, k_address_sanitizer ? 3 * kept : kept + kept / 2);
}

// Equality that names the first difference instead of printing megabytes.
::testing::AssertionResult same_text(const std::string &actual, const std::string &expected) {
  if (actual == expected) {
    return ::testing::AssertionSuccess();
  }
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) {
    ++at;
  }
  return ::testing::AssertionFailure()
         << actual.size() << " bytes instead of " << expected.size() << ", differing from byte "
         << at << ": \"" << actual.substr(at, 40) << "\"";
}

// Children that end early or oddly: the captured run gives what they wrote
// and how they ended, and waits for the end.
TEST_F(Process, CapturedRunOfAChildThatMisbehaves) {
  struct ChildCase {
    std::string what;
    std::map<std::string, std::string> responses;
    std::string out;
    std::string err;
    std::optional<int> code;
  };
  constexpr std::size_t k_late_size = (3u << 20) + 5;
  const std::string late = std::to_string(k_late_size);
  const std::vector<ChildCase> cases = {
#ifndef _WIN32
      {"ends by a signal",
       {{"out", "partial"}, {"err", "dying"}, {"exit", "signal"}},
       "partial",
       "dying",
       std::nullopt},
#endif
      {"closes its streams, then runs on",
       {{"out", "early"}, {"close", ""}, {"sleep", "200"}, {"exit", "5"}},
       "early",
       "",
       5},
      {"never writes", {{"sleep", "200"}, {"exit", "0"}}, "", "", 0},
      // One stream ends long before the other, which then carries more
      // than one read takes in (1 MiB on POSIX, 64 KiB on Windows).
      {"closes stdout alone, then writes much to stderr",
       {{"out", "early"}, {"close", "out"}, {"sleep", "200"}, {"late", late}, {"exit", "6"}},
       "early",
       letters(k_late_size),
       6},
      {"closes stderr alone, then writes much to stdout",
       {{"err", "early"}, {"close", "err"}, {"sleep", "200"}, {"late", late}, {"exit", "7"}},
       letters(k_late_size),
       "early",
       7},
  };
  for (const ChildCase &c : cases) {
    clear_responses("cargo");
    for (const auto &[suffix, content] : c.responses) {
      respond_file("cargo." + suffix, content);
    }
    auto captured = sys::run_captured(fake({"metadata"}));
    ASSERT_TRUE(captured) << c.what << ": " << captured.error().text;
    EXPECT_TRUE(same_text(captured->out, c.out)) << c.what;
    EXPECT_TRUE(same_text(captured->err, c.err)) << c.what;
    EXPECT_EQ(captured->status.code, c.code) << c.what;
  }
}

// A child that writes in pieces with pauses: they reach the sink one by
// one, in order, while the child runs.
TEST_F(Process, StartedChildHandsOverItsOutputAsItArrives) {
  const std::string text = letters(1000);
  respond("cargo", text, "complaint\n", "4");
  respond_file("cargo.pieces", "100 30");
  auto child = sys::CapturingChild::start(fake({"metadata"}));
  ASSERT_TRUE(child) << child.error().text;
  std::vector<std::string> pieces;
  auto run = child->finish([&](std::string_view piece) { pieces.emplace_back(piece); });
  ASSERT_TRUE(run) << run.error().text;
  std::string received;
  for (const std::string &piece : pieces) {
    EXPECT_FALSE(piece.empty());
    received += piece;
  }
  EXPECT_EQ(received, text);
  EXPECT_GT(pieces.size(), 1u);
  EXPECT_EQ(run->err, "complaint\n");
  EXPECT_EQ(run->status.code, 4);
}

// Its owner may work before it reads: meanwhile a child that writes more
// than the pipes hold waits, and nothing is lost.
TEST_F(Process, StartedChildWaitsForItsOwnerToRead) {
  constexpr std::size_t k_size = 8u << 20;
  respond_file("cargo.flood", std::to_string(k_size));
  auto child = sys::CapturingChild::start(fake({"metadata"}));
  ASSERT_TRUE(child) << child.error().text;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::size_t received = 0;
  bool only_x = true;
  auto run = child->finish([&](std::string_view piece) {
    received += piece.size();
    only_x = only_x && piece.find_first_not_of('x') == std::string_view::npos;
  });
  ASSERT_TRUE(run) << run.error().text;
  EXPECT_EQ(received, k_size);
  EXPECT_TRUE(only_x);
  EXPECT_EQ(run->err.size(), k_size);
  EXPECT_TRUE(run->status.success());
}

// A child let go unread: its pipes close, so that it cannot write on, and
// it is waited for.
TEST_F(Process, StartedChildLetGoUnreadIsWaitedFor) {
  respond_file("cargo.flood", std::to_string(100u << 20));
  {
    auto child = sys::CapturingChild::start(fake({"metadata"}));
    ASSERT_TRUE(child) << child.error().text;
  }
  EXPECT_EQ(calls().size(), 1u);
#ifndef _WIN32
  // Not even a zombie is left.
  int status = 0;
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
#endif
}

TEST_F(Process, CapturedRunKeepsBytesAndArgumentsUnchanged) {
  const std::string bytes("a\0b\r\n\xFF", 6);
  respond("cargo", bytes, "err\n");
  // What a Windows command line must quote, and what it must not.
  const std::vector<std::string> args{"with space",
                                      "",
                                      "quote\"d",
                                      "back\\slash\\",
                                      "trailing \\",
                                      "\\\"",
                                      "\"\"",
                                      "a\tb",
                                      "\xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xB5",
                                      "C:\\Program Files\\",
                                      "--x=\"a b\""};
  auto captured = sys::run_captured(fake(args));
  ASSERT_TRUE(captured);
  EXPECT_EQ(captured->out, bytes);
  EXPECT_EQ(captured->err, "err\n");
  EXPECT_TRUE(captured->status.success());
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].args, args);
  EXPECT_EQ(calls()[0].working_dir, root().string());
}

TEST_F(Process, ChildStoppedFromOutsideIsNoSuccess) {
  respond_file("cargo.exit", "signal");
  auto status = sys::run_inherited(fake({}));
  ASSERT_TRUE(status);
#ifdef _WIN32
  // Windows has no end without a code; Ctrl+C leaves this one.
  EXPECT_EQ(status->code, static_cast<int>(0xC000013A));
#else
  EXPECT_FALSE(status->code.has_value());
#endif
  EXPECT_FALSE(status->success());
}

TEST_F(Process, StartFailuresAreDescribed) {
  auto run = [](std::string program, std::string dir) {
    auto status = sys::run_inherited(sys::Command{std::move(program), {}, std::move(dir)});
    return status ? std::string("started") : status.error().text;
  };
  EXPECT_EQ(run("", root().string()), "program path has no file name");
  EXPECT_EQ(run("no-such-program-anywhere", root().string()), "program not found");
#ifdef _WIN32
  EXPECT_EQ(run((tools() / "missing").string(), root().string()), sys::os_error(2).text);
  EXPECT_EQ(run("cargo", (root() / "missing").string()), sys::os_error(267).text);
#else
  EXPECT_EQ(run((tools() / "missing").string(), root().string()),
            "No such file or directory (os error 2)");
  EXPECT_EQ(run("cargo", (root() / "missing").string()), "No such file or directory (os error 2)");
#endif
  EXPECT_TRUE(calls().empty());
}

#ifdef __linux__
// ordel ignores SIGPIPE for itself; its children must not inherit that, nor
// a blocked signal.
TEST_F(Process, ChildStartsWithDefaultSignals) {
  struct sigaction previous {};
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  sigset_t blocked;
  sigset_t old_mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  sigprocmask(SIG_BLOCK, &blocked, &old_mask);
  auto captured = sys::run_captured({"cat", {"/proc/self/status"}, root().string()});
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGPIPE, &previous, nullptr);

  ASSERT_TRUE(captured) << captured.error().text;
  const auto field = [&](std::string_view name) {
    const std::size_t at = captured->out.find("\n" + std::string(name) + ":\t");
    return at == std::string::npos ? "" : captured->out.substr(at + name.size() + 3, 16);
  };
  EXPECT_EQ(field("SigBlk"), "0000000000000000");
  // SIGPIPE is signal 13: bit 12 of the mask.
  EXPECT_EQ(std::stoull(field("SigIgn"), nullptr, 16) & (1ull << 12), 0u);
}
#endif

} // namespace
} // namespace ordel::test
