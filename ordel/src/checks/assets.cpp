#include "checks/assets.h"

#include <optional>

#include "checks/attribution.h"
#include "child_failure.h"
#include "sys/console.h"
#include "sys/file.h"
#include "sys/path.h"
#include "sys/process.h"
#include "util/join.h"

namespace ordel {

TaskResult<> assets(const std::string &root) {
  const sys::Command command{
      "git", {"ls-files", "--cached", "--others", "--exclude-standard"}, root};
  auto git = sys::CapturingChild::start(command);
  if (!git) {
    return start_failed(git.error());
  }

  // git lists on its own core meanwhile.
  const auto attribution = sys::read_text_file(sys::join_path(root, "ATTRIBUTION.md"));
  std::optional<ListingJudge> judge;
  if (attribution) {
    judge.emplace(*attribution);
  }
  // Without a judge the listing is only drained: git's outcome comes first.
  auto run = git->finish([&](std::string_view chunk) {
    if (judge) {
      judge->feed(chunk);
    }
  });
  if (!run) {
    return start_failed(run.error());
  }
  if (!run->status.success()) {
    // Not a checkout, or one that git refuses to read: the listing is
    // incomplete at best.
    return exit_failed("git", command.args, run->err);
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

} // namespace ordel
