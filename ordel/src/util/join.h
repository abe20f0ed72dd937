// Joining strings with a separator.
#pragma once

#include <string>
#include <string_view>

namespace ordel {

// The parts (anything that converts to std::string_view) with `separator`
// between each two.
template <typename Range> std::string join(const Range &parts, std::string_view separator) {
  std::size_t size = 0;
  for (const auto &part : parts) {
    size += std::string_view(part).size() + separator.size();
  }
  std::string joined;
  joined.reserve(size);
  bool first = true;
  for (const auto &part : parts) {
    if (!first) {
      joined += separator;
    }
    joined += std::string_view(part);
    first = false;
  }
  return joined;
}

} // namespace ordel
