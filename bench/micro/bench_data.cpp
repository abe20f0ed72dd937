/*
 * Reads files and git listings under ORDEL_BENCH_DATA_DIR, turning failures into an empty
 * optional, on which a benchmark calls skip_missing and returns.
 */
#include "bench_data.h"

#include "sys/file.h"
#include "sys/path.h"
#include "sys/process.h"

namespace ordel::bench {

std::optional<std::string> data_file(const std::string &path) {
  auto bytes = sys::read_file(sys::join_path(ORDEL_BENCH_DATA_DIR, path));
  if (!bytes) {
    return std::nullopt;
  }
  return std::move(bytes).value();
}

std::optional<std::string> listing(const std::string &repo) {
  const std::string dir = sys::join_path(ORDEL_BENCH_DATA_DIR, repo);
  if (!sys::path_exists(dir)) {
    return std::nullopt;
  }
  auto output =
      sys::run_captured({"git", {"ls-files", "--cached", "--others", "--exclude-standard"}, dir});
  // Git that cannot start and git that exits with a failure both give no listing, so partial
  // output is not measured.
  if (!output || !output->status.success()) {
    return std::nullopt;
  }
  return std::move(output->out);
}

void skip_missing(benchmark::State &state, const std::string &what) {
  state.SkipWithError((what + " is missing: run bench/generate").c_str());
}

} // namespace ordel::bench
