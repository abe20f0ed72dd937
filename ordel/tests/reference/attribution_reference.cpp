/*
 * Decides by repeated substring searches whether an attribution text covers a path, either by the
 * path itself or by one of its parent directories, each in backquotes. The listing function
 * applies that test to each asset line and collects the uncovered ones in listing order,
 * duplicates included.
 */
#include "reference/attribution_reference.h"

#include "checks/attribution.h"
#include "checks/listed_path.h"
#include "util/lines.h"

namespace ordel::reference {

namespace {

bool contains_quoted(std::string_view text, std::string_view entry) {
  return text.find("`" + std::string(entry) + "`") != std::string_view::npos;
}

} // namespace

bool has_attribution(std::string_view path, std::string_view text) {
  if (contains_quoted(text, path)) {
    return true;
  }
  // The ends of the components that count, in order; the last is the name.
  std::vector<std::size_t> ends;
  // With `<=`, a trailing slash yields one last empty component, which is skipped; end + 1 then
  // passes the size and ends the loop.
  for (std::size_t begin = 0; begin <= path.size();) {
    std::size_t end = path.find('/', begin);
    if (end == std::string_view::npos) {
      end = path.size();
    }
    const std::string_view component = path.substr(begin, end - begin);
    if (!component.empty() && component != ".") {
      ends.push_back(end);
    }
    begin = end + 1;
  }
  // For "a/./b/c.png" the ends are 1, 5 and 11, so `a/` and `a/./b/` are tried.
  for (std::size_t i = 0; i + 1 < ends.size(); ++i) {
    if (contains_quoted(text, path.substr(0, ends[i] + 1))) {
      return true;
    }
  }
  return false;
}

std::vector<std::string> unattributed_assets(std::string_view listing,
                                             std::string_view attribution) {
  std::vector<std::string> missing;
  std::string storage;
  for_each_line(listing, [&](std::string_view line) {
    const std::string_view path = listed_path(line, storage);
    if (is_asset(path) && !has_attribution(path, attribution)) {
      missing.push_back(shown_path(line, path));
    }
  });
  return missing;
}

} // namespace ordel::reference
