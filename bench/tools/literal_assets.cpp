// The asset check with the literal attribution rule: every asset path and
// each of its directories is searched for in the whole ATTRIBUTION.md text,
// by the reference function that the tests hold the indexed matcher to.
// Usage: literal_assets ROOT. Runs git in ROOT and prints what
// `ordel assets` prints, so that the two can be timed on the same data.
#include <string>
#include <string_view>
#include <vector>

#include "checks/attribution.h"
#include "sys/console.h"
#include "sys/file.h"
#include "sys/path.h"
#include "sys/process.h"
#include "util/join.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace {

using namespace ordel;

std::string decode_lossy(std::string &&bytes) {
  return is_valid_utf8(bytes) ? std::move(bytes) : to_utf8_lossy(bytes);
}

std::vector<std::string_view> unattributed_literally(std::string_view listing,
                                                     std::string_view text) {
  std::vector<std::string_view> missing;
  while (!listing.empty()) {
    const std::size_t feed = listing.find('\n');
    std::string_view line = listing.substr(0, feed);
    if (feed == std::string_view::npos) {
      listing = {};
    } else {
      listing.remove_prefix(feed + 1);
      if (line.ends_with('\r')) {
        line.remove_suffix(1);
      }
    }
    if (is_asset(line) && !has_attribution_literal(line, text)) {
      missing.push_back(line);
    }
  }
  return missing;
}

int fail(const std::string &message) {
  sys::print(sys::Stream::err, "ordel: " + message + "\n");
  return 1;
}

} // namespace

int main(int argc, char **argv) {
  sys::prepare_standard_streams();
  const std::string root = argc > 1 ? argv[1] : ".";
  auto git =
      sys::run_captured({"git", {"ls-files", "--cached", "--others", "--exclude-standard"}, root});
  if (!git) {
    return fail(git.error().text);
  }
  if (!git->status.success()) {
    const std::string complaint = decode_lossy(std::move(git->err));
    const std::string_view text = trim_end(complaint);
    return fail("git ls-files --cached --others --exclude-standard failed" +
                (text.empty() ? "" : ": " + std::string(text)));
  }
  const std::string listing = decode_lossy(std::move(git->out));
  auto text = sys::read_text_file(sys::join_path(root, "ATTRIBUTION.md"));
  if (!text) {
    return fail("ATTRIBUTION.md: " + text.error().text);
  }
  const std::vector<std::string_view> missing = unattributed_literally(listing, *text);
  if (!missing.empty()) {
    return fail("assets without an ATTRIBUTION.md row:\n  " + join(missing, "\n  "));
  }
  sys::print(sys::Stream::out, "assets: ok\n");
  return 0;
}
