#include "checks/assets.h"

#include <optional>

#include "checks/failed_run.h"
#include "sys/console.h"
#include "sys/file.h"
#include "sys/path.h"
#include "sys/process.h"
#include "util/join.h"

namespace ordel {

TaskResult<> check_assets(const std::string &root, AttributionRule rule) {
  const sys::Command command{
      "git", {"ls-files", "--cached", "--others", "--exclude-standard"}, root};
  auto git = sys::CapturingChild::start(command);
  if (!git) {
    return TaskError{std::move(git).error().text};
  }

  // git lists on its own core meanwhile.
  const auto attribution = sys::read_text_file(sys::join_path(root, "ATTRIBUTION.md"));
  std::optional<ListingJudge> judge;
  if (attribution) {
    judge.emplace(*attribution, rule);
  }
  // Without a judge the listing is only drained: git's outcome comes first.
  auto run = git->finish([&](std::string_view piece) {
    if (judge) {
      judge->feed(piece);
    }
  });
  if (!run) {
    return TaskError{std::move(run).error().text};
  }
  if (!run->status.success()) {
    // Not a checkout, or one that git refuses to read: the listing is
    // incomplete at best.
    return TaskError{failed_run_message(command, run->err)};
  }
  if (!attribution) {
    return TaskError{"ATTRIBUTION.md: " + attribution.error().text};
  }
  const std::vector<std::string> missing = judge->finish();
  if (!missing.empty()) {
    return TaskError{"assets without an ATTRIBUTION.md row:\n  " + join(missing, "\n  ")};
  }
  sys::print(sys::Stream::out, "assets: ok\n");
  return {};
}

TaskResult<> assets(const std::string &root) {
  return check_assets(root, AttributionRule::indexed);
}

} // namespace ordel
