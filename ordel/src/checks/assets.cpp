#include "checks/assets.h"

#include "checks/attribution.h"
#include "checks/failed_run.h"
#include "sys/console.h"
#include "sys/file.h"
#include "sys/path.h"
#include "sys/process.h"
#include "util/join.h"

namespace ordel {

TaskResult<> check_assets(const std::string &root, AttributionMatcher unattributed) {
  const sys::Command command{
      "git", {"ls-files", "--cached", "--others", "--exclude-standard"}, root};
  auto output = sys::run_captured(command);
  if (!output) {
    return TaskError{std::move(output).error().text};
  }
  if (!output->status.success()) {
    // Not a checkout, or one that git refuses to read: nothing was listed.
    return TaskError{failed_run_message(command, output->err)};
  }

  auto attribution = sys::read_text_file(sys::join_path(root, "ATTRIBUTION.md"));
  if (!attribution) {
    return TaskError{"ATTRIBUTION.md: " + attribution.error().text};
  }
  const std::vector<std::string> missing = unattributed(output->out, *attribution);
  if (!missing.empty()) {
    return TaskError{"assets without an ATTRIBUTION.md row:\n  " + join(missing, "\n  ")};
  }
  sys::print(sys::Stream::out, "assets: ok\n");
  return {};
}

TaskResult<> assets(const std::string &root) {
  return check_assets(root, unattributed_assets);
}

} // namespace ordel
