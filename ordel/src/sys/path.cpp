#include "sys/path.h"

#include <algorithm>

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

// The length of the path's root, which no lexical step removes: "/" or "\",
// and on Windows also a drive ("C:" or "C:\") or a share ("\\server\share\").
std::size_t root_length(std::string_view path) {
#ifdef _WIN32
  const auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (path.size() >= 2 && is_letter(path[0]) && path[1] == ':') {
    return path.size() >= 3 && is_separator(path[2]) ? 3 : 2;
  }
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    // Past the server's name and the share's name, with the separator after it.
    std::size_t end = 2;
    for (int names = 0; names < 2 && end < path.size(); ++names) {
      while (end < path.size() && !is_separator(path[end])) {
        ++end;
      }
      if (end < path.size()) {
        ++end;
      }
    }
    return end;
  }
#endif
  return !path.empty() && is_separator(path.front()) ? 1 : 0;
}

// Removes trailing separators, keeping the root and a lone separator.
std::string_view strip_trailing_separators(std::string_view path, std::size_t root) {
  while (path.size() > std::max<std::size_t>(root, 1) && is_separator(path.back())) {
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
  const std::size_t root = root_length(path);
  path = strip_trailing_separators(path, root);
  // A trailing "." component names the same directory.
  while (path.size() >= std::max<std::size_t>(root + 1, 2) && path.back() == '.' &&
         is_separator(path[path.size() - 2])) {
    path = strip_trailing_separators(path.substr(0, path.size() - 1), root);
  }
  if (path.size() <= root) {
    // The root itself, or nothing.
    return ".";
  }
  std::size_t last = path.size();
  while (last > root && !is_separator(path[last - 1])) {
    --last;
  }
  if (last == root) {
    // A single component after the root, or a single relative one.
    return root > 0 ? std::string(path.substr(0, root)) : ".";
  }
  return std::string(strip_trailing_separators(path.substr(0, last), root));
}

std::string sibling_path(std::string_view path, std::string_view name) {
  const std::size_t root = root_length(path);
  path = strip_trailing_separators(path, root);
  std::size_t last = path.size();
  while (last > root && !is_separator(path[last - 1])) {
    --last;
  }
  std::string sibling(path.substr(0, last));
  sibling += name;
  return sibling;
}

} // namespace ordel::sys
