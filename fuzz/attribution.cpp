// A listing and an attribution text against the asset check, differential:
// the indexed matcher agrees with the literal substring rule on every
// listed line, and the unattributed assets are exactly those that the
// literal rule leaves out. The input's first NUL byte (which no path holds)
// ends the listing; the rest is the attribution text.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "check.h"
#include "checks/attribution.h"

namespace ordel::fuzz {
namespace {

// The listing's lines: cut at "\n", a "\r" before it dropped, a last line
// without "\n" kept when it is not empty.
std::vector<std::string_view> lines(std::string_view listing) {
  std::vector<std::string_view> result;
  std::size_t start = 0;
  while (start < listing.size()) {
    const std::size_t feed = listing.find('\n', start);
    if (feed == std::string_view::npos) {
      result.push_back(listing.substr(start));
      break;
    }
    std::string_view line = listing.substr(start, feed - start);
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    result.push_back(line);
    start = feed + 1;
  }
  return result;
}

} // namespace
} // namespace ordel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace ordel;
  using fuzz::require;
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view listing = input.substr(0, nul);
  const std::string_view text = nul == std::string_view::npos ? "" : input.substr(nul + 1);

  const AttributionIndex index(text);
  std::vector<std::string_view> expected;
  for (const std::string_view line : fuzz::lines(listing)) {
    const bool literal = has_attribution_literal(line, text);
    require(has_attribution(line, index) == literal, "the index agrees with the literal rule");
    if (is_asset(line) && !literal) {
      expected.push_back(line);
    }
  }
  require(unattributed_assets(listing, text) == expected,
          "the unattributed assets are those the literal rule leaves out");
  return 0;
}
