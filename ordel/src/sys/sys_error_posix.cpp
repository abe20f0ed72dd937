// POSIX only: error descriptions from errno values.
#include <cerrno>
#include <cstring>

#include "sys/sys_error.h"

namespace ordel::sys {

SysError os_error(int code) {
  return SysError{std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"};
}

SysError last_os_error() {
  return os_error(errno);
}

} // namespace ordel::sys
