#include "sys/path.h"

namespace ordel::sys {

namespace {

#ifdef _WIN32
constexpr char k_separator = '\\';
bool is_separator(char c) {
  return c == '/' || c == '\\';
}
#else
constexpr char k_separator = '/';
bool is_separator(char c) {
  return c == '/';
}
#endif

// Removes trailing separators, keeping a lone root separator.
std::string_view strip_trailing_separators(std::string_view path) {
  while (path.size() > 1 && is_separator(path.back())) {
    path.remove_suffix(1);
  }
  return path;
}

} // namespace

std::string join_path(std::string_view base, std::string_view relative) {
  std::string joined(base);
  if (!joined.empty() && !is_separator(joined.back())) {
    joined += k_separator;
  }
  for (const char c : relative) {
    joined += c == '/' ? k_separator : c;
  }
  return joined;
}

std::string parent_or_dot(std::string_view path) {
  path = strip_trailing_separators(path);
  // A trailing "." component names the same directory.
  while (path.size() >= 2 && path.back() == '.' && is_separator(path[path.size() - 2])) {
    path = strip_trailing_separators(path.substr(0, path.size() - 1));
  }
  std::size_t last = path.size();
  while (last > 0 && !is_separator(path[last - 1])) {
    --last;
  }
  if (last == path.size() || last == 0) {
    // The root itself, or a single relative component.
    return ".";
  }
  const std::string_view parent = strip_trailing_separators(path.substr(0, last));
  return parent.empty() ? "." : std::string(parent);
}

} // namespace ordel::sys
