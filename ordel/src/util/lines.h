// Walking the lines of a text.
#pragma once

#include <string_view>

namespace ordel {

// Calls `visit` with each line of `text`: a line ends at "\n", and a "\r"
// directly before that "\n" is dropped with it; text after the last "\n"
// is a last line when it is not empty.
template <typename Visit> void for_each_line(std::string_view text, Visit &&visit) {
  while (!text.empty()) {
    const std::size_t feed = text.find('\n');
    std::string_view line = text.substr(0, feed);
    if (feed == std::string_view::npos) {
      text = {};
    } else {
      text.remove_prefix(feed + 1);
      if (line.ends_with('\r')) {
        line.remove_suffix(1);
      }
    }
    visit(line);
  }
}

} // namespace ordel
