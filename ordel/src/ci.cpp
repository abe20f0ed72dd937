/*
 * Runs the steps of a fixed table in turn until one fails, then prints a report of those that ran.
 * Some steps are plain cargo runs defined here; the others are the check commands, called
 * directly.
 */
#include "ci.h"

#include <array>

#include "cargo.h"
#include "checks/assets.h"
#include "checks/layers.h"
#include "checks/wasm.h"
#include "sys/console.h"

namespace ordel {

namespace {

TaskResult<> fmt(const std::string &root) {
  constexpr auto args = std::to_array<std::string_view>({"fmt", "--all", "--", "--check"});
  return run_cargo(root, args);
}

TaskResult<> clippy(const std::string &root) {
  // The arguments after "--" go to the lint driver, where "-D warnings" turns each warning into an
  // error and so fails the step.
  constexpr auto args = std::to_array<std::string_view>(
      {"clippy", "--workspace", "--all-targets", "--", "-D", "warnings"});
  return run_cargo(root, args);
}

TaskResult<> test(const std::string &root) {
  constexpr auto args = std::to_array<std::string_view>({"test", "--workspace"});
  return run_cargo(root, args);
}

// The table's order is both the order of running and the order of the report.
constexpr auto k_steps = std::to_array<CiStep>({
    {"fmt", fmt},
    {"clippy", clippy},
    {"test", test},
    {"assets", assets},
    {"layers", layers},
    {"wasm", wasm},
});

} // namespace

std::string ci_report(std::span<const CiStep> ran, bool failed) {
  std::string report;
  for (std::size_t i = 0; i < ran.size(); ++i) {
    // Only the last step that ran can have failed, since ci() stops there.
    report += failed && i + 1 == ran.size() ? "FAIL  " : "ok    ";
    report += ran[i].name;
    report += '\n';
  }
  return report;
}

TaskResult<> ci(const std::string &root) {
  for (std::size_t i = 0; i < k_steps.size(); ++i) {
    auto result = k_steps[i].run(root);
    if (!result) {
      // `i + 1` includes the failing step: a failure at index 1 prints "ok    fmt" and "FAIL
      // clippy", and later steps do not appear.
      sys::print(sys::Stream::out, ci_report(std::span(k_steps).first(i + 1), true));
      return result;
    }
  }
  sys::print(sys::Stream::out, ci_report(k_steps, false));
  return {};
}

} // namespace ordel
