#include "checks/assets.h"

#include "checks/attribution.h"
#include "sys/console.h"
#include "sys/file.h"
#include "sys/path.h"
#include "sys/process.h"
#include "util/join.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace ordel {

namespace {

// The bytes as UTF-8, invalid sequences replaced; valid bytes are moved,
// not copied.
std::string decode_lossy(std::string &&bytes) {
  return is_valid_utf8(bytes) ? std::move(bytes) : to_utf8_lossy(bytes);
}

} // namespace

TaskResult<> check_assets(const std::string &root, AttributionMatcher unattributed) {
  const sys::Command command{
      "git", {"ls-files", "--cached", "--others", "--exclude-standard"}, root};
  auto output = sys::run_captured(command);
  if (!output) {
    return TaskError{std::move(output).error().text};
  }
  if (!output->status.success()) {
    // Not a checkout, or one that git refuses to read: nothing was listed.
    std::string message = "git ls-files --cached --others --exclude-standard failed";
    const std::string complaint = decode_lossy(std::move(output->err));
    if (const std::string_view text = trim_end(complaint); !text.empty()) {
      message += ": ";
      message += text;
    }
    return TaskError{std::move(message)};
  }
  const std::string listing = decode_lossy(std::move(output->out));

  auto attribution = sys::read_text_file(sys::join_path(root, "ATTRIBUTION.md"));
  if (!attribution) {
    return TaskError{"ATTRIBUTION.md: " + attribution.error().text};
  }
  const std::vector<std::string_view> missing = unattributed(listing, *attribution);
  if (!missing.empty()) {
    return TaskError{"assets without an ATTRIBUTION.md row:\n  " + join(missing, "\n  ")};
  }
  sys::print(sys::Stream::out, "assets: ok\n");
  return {};
}

TaskResult<> assets() {
  return check_assets(workspace_root(), unattributed_assets);
}

} // namespace ordel
