// The process environment.
#pragma once

#include <optional>
#include <string>

namespace ordel::sys {

// The variable's value when it is set and valid Unicode (empty included);
// nothing when it is unset or not valid Unicode.
std::optional<std::string> unicode_env(const std::string &name);

} // namespace ordel::sys
