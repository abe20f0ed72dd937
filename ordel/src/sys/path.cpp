/*
 * Splits, joins and rewrites path strings under an explicit style, so either style's rules can run
 * on either platform. The parent, sibling and resolving functions first measure the root with
 * root_length and treat only what follows it as components, so that no later step cuts into the
 * root. The helpers pass views into the caller's text, while the public functions that give a path
 * return a fresh string. The Windows conversions fix the style themselves and hand back unchanged
 * the forms they do not convert.
 */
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
      // "C:\x" has root 3, but "C:x", relative to the drive's current directory, has root 2.
      return path.size() >= 3 && is_separator(style, path[2]) ? 3 : 2;
    }
    if (path.size() >= 2 && is_separator(style, path[0]) && is_separator(style, path[1])) {
      // Past the server's name and the share's name, with the separator after it.
      std::size_t end = 2;
      // "\\srv\a\x" moves end from 2 to 5, 6, 7 and 8, so the root is "\\srv\a\"; a path that
      // stops early is all root.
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
  // Stopping at root keeps the index valid and makes "C:x" split after the colon.
  while (last > root && !is_separator(style, path[last - 1])) {
    --last;
  }
  return last;
}

} // namespace

bool is_device_path(std::string_view path) {
  constexpr PathStyle style = PathStyle::windows;
  const auto separator_at = [&](std::size_t i) {
    return i < path.size() && is_separator(style, path[i]);
  };
  if (!separator_at(0) || !separator_at(1) || path.size() < 4 || path[2] != '.' ||
      !separator_at(3)) {
    return false;
  }
  // "\\.\C:" has 6 characters and stays a device, the volume; "\\.\C:\" has 7 and counts as a
  // drive path.
  const bool drive_path =
      path.size() > 6 && is_letter(path[4]) && path[5] == ':' && separator_at(6);
  return !drive_path;
}

std::string verbatim_path(std::string_view full_path) {
  constexpr PathStyle style = PathStyle::windows;
  // Tested first, because the share branch below would take the "?" for a server's name.
  if (full_path.starts_with("\\\\?\\")) {
    return std::string(full_path);
  }
  std::string prefix;
  std::string_view rest = full_path;
  if (full_path.size() >= 3 && is_letter(full_path[0]) && full_path[1] == ':' &&
      is_separator(style, full_path[2])) {
    prefix = "\\\\?\\";
  } else if (full_path.size() >= 2 && is_separator(style, full_path[0]) &&
             is_separator(style, full_path[1])) {
    if (is_device_path(full_path)) {
      return std::string(full_path);
    }
    // "\\.\" before a drive: the file the drive's own path names.
    const bool through_device =
        full_path.size() > 3 && full_path[2] == '.' && is_separator(style, full_path[3]);
    // Device paths have returned by now, so "\\.\" here surely precedes a drive and all 4
    // characters go; a share loses just its 2 leading separators.
    prefix = through_device ? "\\\\?\\" : "\\\\?\\UNC\\";
    rest.remove_prefix(through_device ? 4 : 2);
    if (!through_device && (rest.empty() || is_separator(style, rest.front()))) {
      return std::string(full_path); // no server's name
    }
  } else {
    return std::string(full_path);
  }
  std::string verbatim = prefix;
  // Windows does not translate "/" in a "\\?\" path, so it has to be done here.
  for (const char c : rest) {
    verbatim += c == '/' ? separator(style) : c;
  }
  return verbatim;
}

std::string plain_path(std::string_view path) {
  // The longer prefix must be tried first, or "\\?\UNC\s\x" would become "UNC\s\x". Cutting 7
  // characters keeps the separator after "UNC", which with the added one makes the leading "\\".
  if (path.starts_with("\\\\?\\UNC\\")) {
    return "\\" + std::string(path.substr(7));
  }
  if (path.starts_with("\\\\?\\")) {
    return std::string(path.substr(4));
  }
  return std::string(path);
}

std::string join_path(PathStyle style, std::string_view base, std::string_view relative) {
  std::string joined(base);
  // An empty base gets no separator, which would turn a relative path into a rooted one.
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
    // "a/b/./." shrinks to "a/b", whose parent is "a". The loop's lower bound of root + 1 keeps
    // the cut outside the root.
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
  // Cutting "a//b" before "b" leaves "a//", so the separators are stripped again to give "a".
  return std::string(strip_trailing_separators(style, path.substr(0, last), root));
}

std::string sibling_path(PathStyle style, std::string_view path, std::string_view name) {
  const std::size_t root = root_length(style, path);
  path = strip_trailing_separators(style, path, root);
  // The kept part still ends with its separator, so the name is appended directly.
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
  // Measured anew, since the root may now come from base.
  const std::size_t root = root_length(style, whole);
  std::string resolved;
  for (const char c : std::string_view(whole).substr(0, root)) {
    resolved += is_separator(style, c) ? separator(style) : c;
  }
  // The parts are views into whole, which must not change from here on.
  std::vector<std::string_view> parts;
  std::string_view rest = std::string_view(whole).substr(root);
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !is_separator(style, rest[end])) {
      ++end;
    }
    const std::string_view part = rest.substr(0, end);
    // With no component left, ".." is dropped: "/a/../../b" gives "/b".
    if (part == "..") {
      if (!parts.empty()) {
        parts.pop_back();
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    // Skips the separator too; the last part may have none, hence the minimum.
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
