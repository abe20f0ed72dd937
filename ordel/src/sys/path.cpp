#include "sys/path.h"

#include <algorithm>
#include <vector>

namespace ordel::sys {

#ifdef _WIN32
const PathStyle k_native_path_style = PathStyle::windows;
#else
const PathStyle k_native_path_style = PathStyle::posix;
#endif

namespace {

char separator(PathStyle style) {
  return style == PathStyle::windows ? '\\' : '/';
}

bool is_separator(PathStyle style, char c) {
  return c == '/' || (style == PathStyle::windows && c == '\\');
}

bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The length of the path's root, which no lexical step removes.
std::size_t root_length(PathStyle style, std::string_view path) {
  if (style == PathStyle::windows) {
    if (path.size() >= 2 && is_letter(path[0]) && path[1] == ':') {
      return path.size() >= 3 && is_separator(style, path[2]) ? 3 : 2;
    }
    if (path.size() >= 2 && is_separator(style, path[0]) && is_separator(style, path[1])) {
      // Past the server's name and the share's name, with the separator after it.
      std::size_t end = 2;
      for (int names = 0; names < 2 && end < path.size(); ++names) {
        while (end < path.size() && !is_separator(style, path[end])) {
          ++end;
        }
        if (end < path.size()) {
          ++end;
        }
      }
      return end;
    }
  }
  return !path.empty() && is_separator(style, path.front()) ? 1 : 0;
}

// Removes trailing separators, keeping the root and a lone separator.
std::string_view strip_trailing_separators(PathStyle style, std::string_view path,
                                           std::size_t root) {
  while (path.size() > std::max<std::size_t>(root, 1) && is_separator(style, path.back())) {
    path.remove_suffix(1);
  }
  return path;
}

// Where the last component of a path without trailing separators begins.
std::size_t last_component(PathStyle style, std::string_view path, std::size_t root) {
  std::size_t last = path.size();
  while (last > root && !is_separator(style, path[last - 1])) {
    --last;
  }
  return last;
}

} // namespace

std::string join_path(PathStyle style, std::string_view base, std::string_view relative) {
  std::string joined(base);
  if (!joined.empty() && !is_separator(style, joined.back())) {
    joined += separator(style);
  }
  for (const char c : relative) {
    joined += c == '/' ? separator(style) : c;
  }
  return joined;
}

std::string parent_or_dot(PathStyle style, std::string_view path) {
  const std::size_t root = root_length(style, path);
  path = strip_trailing_separators(style, path, root);
  // A trailing "." component names the same directory.
  while (path.size() >= std::max<std::size_t>(root + 1, 2) && path.back() == '.' &&
         is_separator(style, path[path.size() - 2])) {
    path = strip_trailing_separators(style, path.substr(0, path.size() - 1), root);
  }
  if (path.size() <= root) {
    // The root itself, or nothing.
    return ".";
  }
  const std::size_t last = last_component(style, path, root);
  if (last == root) {
    // A single component after the root, or a single relative one.
    return root > 0 ? std::string(path.substr(0, root)) : ".";
  }
  return std::string(strip_trailing_separators(style, path.substr(0, last), root));
}

std::string sibling_path(PathStyle style, std::string_view path, std::string_view name) {
  const std::size_t root = root_length(style, path);
  path = strip_trailing_separators(style, path, root);
  std::string sibling(path.substr(0, last_component(style, path, root)));
  sibling += name;
  return sibling;
}

std::string resolve_lexically(PathStyle style, std::string_view base, std::string_view path) {
  std::string whole;
  if (root_length(style, path) == 0) {
    whole = base;
    whole += separator(style);
  }
  whole += path;
  const std::size_t root = root_length(style, whole);
  std::string resolved;
  for (const char c : std::string_view(whole).substr(0, root)) {
    resolved += is_separator(style, c) ? separator(style) : c;
  }
  std::vector<std::string_view> parts;
  std::string_view rest = std::string_view(whole).substr(root);
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !is_separator(style, rest[end])) {
      ++end;
    }
    const std::string_view part = rest.substr(0, end);
    if (part == "..") {
      if (!parts.empty()) {
        parts.pop_back();
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      resolved += separator(style);
    }
    resolved += parts[i];
  }
  return resolved;
}

} // namespace ordel::sys
