/*
 * Checks the text of the CI summary, one line for a step in the order given, with `ok` or `FAIL`
 * padded to six columns. The flag turns the last step of the span into the failed one, so with a
 * span of one step it is that step that fails.
 */
#include "ci.h"

#include <gtest/gtest.h>

namespace ordel {
namespace {

TaskResult<> pass(const std::string &) {
  return {};
}

TEST(CiReport, LinesUpStepNamesInTheSeventhColumn) {
  const std::vector<CiStep> steps{
      {"fmt", pass}, {"clippy", pass}, {"test", pass}, {"assets", pass}};
  EXPECT_EQ(ci_report(steps, false), "ok    fmt\nok    clippy\nok    test\nok    assets\n");
  EXPECT_EQ(ci_report(steps, true), "ok    fmt\nok    clippy\nok    test\nFAIL  assets\n");
  EXPECT_EQ(ci_report(std::span(steps).first(1), true), "FAIL  fmt\n");
}

} // namespace
} // namespace ordel
