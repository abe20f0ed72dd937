// Lexical path operations; nothing here touches the file system.
#pragma once

#include <string>
#include <string_view>

namespace ordel::sys {

// `base` and `relative` joined with the platform's separator. `relative`
// uses "/" between its components.
std::string join_path(std::string_view base, std::string_view relative);

// The path without its last component, or "." when it has no parent.
std::string parent_or_dot(std::string_view path);

// The path of `name` in the directory of the path's last component: "a/b"
// gives "a/{name}", "b" gives "{name}" itself.
std::string sibling_path(std::string_view path, std::string_view name);

} // namespace ordel::sys
