// Lexical path operations; nothing here touches the file system. Each
// works by the rules of a given path style, so that both styles are tested
// on every platform, and by the platform's own style without one.
#pragma once

#include <string>
#include <string_view>

namespace ordel::sys {

// POSIX: "/" separates components and a leading "/" is the root. Windows:
// "\" or "/" separates them, "\" is written, and a root is "\", a drive
// ("C:" or "C:\") or a share ("\\server\share\").
enum class PathStyle { posix, windows };

// The style of the platform the program runs on.
extern const PathStyle k_native_path_style;

// `base` and `relative` joined with the style's separator. `relative`
// uses "/" between its components.
std::string join_path(PathStyle style, std::string_view base, std::string_view relative);

// The path without its last component, or "." when it has no parent.
std::string parent_or_dot(PathStyle style, std::string_view path);

// The path of `name` in the directory of the path's last component: "a/b"
// gives "a/{name}", "b" gives "{name}" itself.
std::string sibling_path(PathStyle style, std::string_view path, std::string_view name);

// `path` taken from the directory `base` (`path` itself when it has a
// root), with "." components dropped, each ".." removing the component
// before it (never the root), and the style's separator throughout, as
// cargo resolves a dependency's path.
std::string resolve_lexically(PathStyle style, std::string_view base, std::string_view path);

// Windows: whether the path lies in the device namespace ("\\.\pipe\x",
// "\\.\COM1", the volume "\\.\C:" itself) rather than naming a file
// through it, as "\\.\" with a drive, a colon and a separator does
// ("\\.\C:\dir\x"). "/" counts as "\".
bool is_device_path(std::string_view path);

// Windows: the form of a full path (absolute, as GetFullPathNameW gives
// it) that the file functions take beyond MAX_PATH, with "\" throughout:
// "C:\x" gives "\\?\C:\x", "\\server\share\x" gives
// "\\?\UNC\server\share\x", "\\.\C:\x" gives "\\?\C:\x". A path
// in that form already, any other device path and one without a drive or
// share stay as they are.
std::string verbatim_path(std::string_view full_path);

// Windows: the path that a "\\?\" form names, written the usual way, as
// the system gives paths back: "\\?\C:\x" gives "C:\x",
// "\\?\UNC\server\share\x" gives "\\server\share\x". Any other path
// stays as it is.
std::string plain_path(std::string_view path);

inline std::string join_path(std::string_view base, std::string_view relative) {
  return join_path(k_native_path_style, base, relative);
}

inline std::string parent_or_dot(std::string_view path) {
  return parent_or_dot(k_native_path_style, path);
}

inline std::string sibling_path(std::string_view path, std::string_view name) {
  return sibling_path(k_native_path_style, path, name);
}

} // namespace ordel::sys
