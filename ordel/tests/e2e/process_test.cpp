// The platform layer's child processes, with the fake tool as the child.
#include "support/workspace.h"
#include "sys/process.h"
#include "sys/sys_error.h"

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

} // namespace
} // namespace ordel::test
