// A listing and an attribution text against the asset check, differential:
// the indexed matcher agrees with the literal substring rule on every
// listed line, and the unattributed assets are exactly those that the
// literal rule leaves out. The input's first NUL byte (which no path holds)
// ends the listing; the rest is the attribution text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.h"
#include "checks/attribution.h"
#include "util/lines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace ordel;
  using fuzz::require;
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view listing = input.substr(0, nul);
  const std::string_view text = nul == std::string_view::npos ? "" : input.substr(nul + 1);

  const AttributionIndex index(text);
  for_each_line(listing, [&](std::string_view line) {
    require(has_attribution(line, index) == has_attribution_literal(line, text),
            "the index agrees with the literal rule");
  });
  require(unattributed_assets(listing, text) == unattributed_assets_literal(listing, text),
          "the unattributed assets are those the literal rule leaves out");
  return 0;
}
