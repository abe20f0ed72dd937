// The check pipeline: `ordel ci`.
#pragma once

#include <span>
#include <string>

#include "task_error.h"

namespace ordel {

struct CiStep {
  std::string_view name;
  TaskResult<> (*run)(const std::string &root);
};

// The report for the steps that ran: one "ok    {name}" line per passed
// step and, when `failed`, a last "FAIL  {name}" line; every line ends with
// a line feed.
std::string ci_report(std::span<const CiStep> ran, bool failed);

// Runs fmt, clippy, test, assets, layers and wasm in that order in the
// workspace `root`, stops at the first failure, prints the report and
// returns the failing step's error.
TaskResult<> ci(const std::string &root);

} // namespace ordel
