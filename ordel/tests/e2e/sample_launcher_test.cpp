// The sample workspace's ordel package as cargo cross-builds it for
// Windows: its launcher runs the task runner built with it, for the
// sample's workspace root, with the arguments unchanged and the same exit
// status.
#include "support/workspace.h"

namespace ordel::test {
namespace {

using SampleLauncher = WorkspaceTest;

TEST_F(SampleLauncher, RunsTheSamplesTaskRunner) {
  const Outcome version = run(SAMPLE_LAUNCHER_PATH, {"version"});
  EXPECT_EQ(version.out, "0.3.0\n");
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.status, 0);

  const Outcome usage = run(SAMPLE_LAUNCHER_PATH, {"nope"});
  EXPECT_EQ(usage.out, "");
  EXPECT_EQ(usage.err, k_usage);
  EXPECT_EQ(usage.status, 1);
}

TEST_F(SampleLauncher, ArgumentsArriveUnchanged) {
  // Blanks, quotes and backslashes, which the Windows command line escapes
  // twice on the way: into the launcher and on to the task runner.
  for (const std::string value : {"a b", "say \"hi\"", "a\\\\\" b\\", "tab\there", ""}) {
    const Outcome outcome = run(SAMPLE_LAUNCHER_PATH, {"version", "set", value});
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "ordel: `" + value + "` is not a version like 1.2.3 or 1.2.3-rc.1\n");
    EXPECT_EQ(outcome.status, 1);
  }
}

} // namespace
} // namespace ordel::test
