// Windows only: environment variables are UTF-16, taken when they hold no
// unpaired surrogate.
#include <windows.h>

#include "sys/env.h"
#include "sys/wide_win32.h"

namespace ordel::sys {

std::optional<std::string> unicode_env(const std::string &name) {
  const std::wstring wide_name = to_wide(name);
  std::wstring value(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                   static_cast<DWORD>(value.size()));
    if (length == 0 && ::GetLastError() != ERROR_SUCCESS) {
      return std::nullopt;
    }
    if (length < value.size()) {
      value.resize(length);
      break;
    }
    // Too small: `length` counts the terminating null as well.
    value.resize(length);
  }
  if (!is_valid_utf16(value)) {
    return std::nullopt;
  }
  return from_wide(value);
}

} // namespace ordel::sys
