// The asset check with the literal attribution rule: every asset path and
// each of its directories is searched for in the whole ATTRIBUTION.md text,
// by the reference that the tests hold the shipped matcher to.
// Usage: literal_assets ROOT. Runs git in ROOT and prints what
// `ordel assets` prints, so that the two can be timed on the same data.
#include <string>

#include "child_failure.h"
#include "reference/attribution_reference.h"
#include "sys/console.h"
#include "sys/file.h"
#include "sys/path.h"
#include "sys/process.h"
#include "util/join.h"

namespace {

ordel::TaskResult<> literal_assets(const std::string &root) {
  using namespace ordel;
  const sys::Command command{
      "git", {"ls-files", "--cached", "--others", "--exclude-standard"}, root};
  auto git = sys::run_captured(command);
  if (!git) {
    return start_failed(git.error());
  }
  if (!git->status.success()) {
    return exit_failed("git", command.args, git->err);
  }
  auto attribution = sys::read_text_file(sys::join_path(root, "ATTRIBUTION.md"));
  if (!attribution) {
    return TaskError{"ATTRIBUTION.md: " + attribution.error().text};
  }
  const auto missing = reference::unattributed_assets(git->out, *attribution);
  if (!missing.empty()) {
    return TaskError{"assets without an ATTRIBUTION.md row:\n  " + join(missing, "\n  ")};
  }
  sys::print(sys::Stream::out, "assets: ok\n");
  return {};
}

} // namespace

int main(int argc, char **argv) {
  using namespace ordel;
  sys::prepare_standard_streams();
  const TaskResult<> result = literal_assets(argc > 1 ? argv[1] : ".");
  if (result) {
    return 0;
  }
  sys::print(sys::Stream::err, "ordel: " + result.error().message + "\n");
  return 1;
}
