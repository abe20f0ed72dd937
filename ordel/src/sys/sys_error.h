// The description of a failed operating-system operation.
#pragma once

#include <string>

#include "util/result.h"

namespace ordel::sys {

// A human-readable description such as "Permission denied (os error 13)",
// "program not found" or "stream did not contain valid UTF-8".
struct SysError {
  std::string text;
};

template <typename T = void> using SysResult = Result<T, SysError>;

// "{system description} (os error {code})" for a system error code
// (errno on POSIX, GetLastError() on Windows).
SysError os_error(int code);

// os_error() for the calling thread's last error.
SysError last_os_error();

} // namespace ordel::sys
