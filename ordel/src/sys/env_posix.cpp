// POSIX only: environment variables are bytes, taken when they are UTF-8.
#include <cstdlib>

#include "sys/env.h"
#include "util/utf8.h"

namespace ordel::sys {

std::optional<std::string> unicode_env(const std::string &name) {
  const char *value = std::getenv(name.c_str());
  if (value == nullptr || !is_valid_utf8(value)) {
    return std::nullopt;
  }
  return std::string(value);
}

} // namespace ordel::sys
