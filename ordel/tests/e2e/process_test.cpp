// The platform layer's child processes, with the fake tool as the child.
#include "support/workspace.h"
#include "sys/process.h"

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
  // Far more than a pipe holds, to both streams, stderr first.
  respond_file("cargo.flood", std::to_string(8 << 20));
  respond_file("cargo.exit", "3");
  auto captured = sys::run_captured(fake({"metadata"}));
  ASSERT_TRUE(captured) << captured.error().text;
  EXPECT_EQ(captured->status.code, 3);
  EXPECT_EQ(captured->out.size(), 8u << 20);
  EXPECT_EQ(captured->err.size(), 8u << 20);
}

TEST_F(Process, CapturedRunKeepsBytesAndArgumentsUnchanged) {
  const std::string bytes("a\0b\r\n\xFF", 6);
  respond("cargo", bytes, "err\n");
  const std::vector<std::string> args{"with space", "", "quote\"d", "back\\slash\\", "\xC3\xA9"};
  auto captured = sys::run_captured(fake(args));
  ASSERT_TRUE(captured);
  EXPECT_EQ(captured->out, bytes);
  EXPECT_EQ(captured->err, "err\n");
  EXPECT_TRUE(captured->status.success());
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].args, args);
  EXPECT_EQ(calls()[0].working_dir, root().string());
}

TEST_F(Process, ExitWithoutCodeIsNoSuccess) {
#ifndef _WIN32
  respond_file("cargo.exit", "signal");
  auto status = sys::run_inherited(fake({}));
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->code.has_value());
  EXPECT_FALSE(status->success());
#endif
}

TEST_F(Process, StartFailuresAreDescribed) {
  auto run = [](std::string program, std::string dir) {
    auto status = sys::run_inherited(sys::Command{std::move(program), {}, std::move(dir)});
    return status ? std::string("started") : status.error().text;
  };
  EXPECT_EQ(run("", root().string()), "program path has no file name");
  EXPECT_EQ(run("no-such-program-anywhere", root().string()), "program not found");
#ifndef _WIN32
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
