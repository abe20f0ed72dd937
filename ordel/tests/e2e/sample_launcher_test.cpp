// The sample workspace's ordel package as cargo cross-builds it for
// Windows: its launcher runs the task runner built with it, for the
// sample's workspace root, with the arguments unchanged and the same exit
// status.
#include "support/workspace.h"

namespace ordel::test {
namespace {

using SampleLauncher = WorkspaceTest;

TEST_F(SampleLauncher, RunsTheSamplesTaskRunner) {
  EXPECT_EQ(run(SAMPLE_LAUNCHER_PATH, {"version"}), (Outcome{"0.3.0\n", "", 0}));
  EXPECT_EQ(run(SAMPLE_LAUNCHER_PATH, {"nope"}), (Outcome{"", k_usage, 1}));
}

TEST_F(SampleLauncher, ArgumentsArriveUnchanged) {
  // Blanks, quotes and backslashes, which the Windows command line escapes
  // twice on the way: into the launcher and on to the task runner.
  for (const std::string value : {"a b", "say \"hi\"", "a\\\\\" b\\", "tab\there", ""}) {
    EXPECT_EQ(
        run(SAMPLE_LAUNCHER_PATH, {"version", "set", value}),
        (Outcome{"", "ordel: `" + value + "` is not a version like 1.2.3 or 1.2.3-rc.1\n", 1}));
  }
}

} // namespace
} // namespace ordel::test
