// Windows only: error descriptions from system error codes.
#include <windows.h>

#include "sys/sys_error.h"
#include "sys/wide_win32.h"

namespace ordel::sys {

namespace {

// The system's message for `code`, without its line break.
std::string system_message(DWORD code) {
  wchar_t *buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) {
    return "Unknown error";
  }
  std::string message = from_wide(std::wstring_view(buffer, length));
  ::LocalFree(buffer);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
    message.pop_back();
  }
  return message;
}

} // namespace

SysError os_error(int code) {
  return SysError{system_message(static_cast<DWORD>(code)) + " (os error " + std::to_string(code) +
                  ")"};
}

SysError last_os_error() {
  return os_error(static_cast<int>(::GetLastError()));
}

} // namespace ordel::sys
