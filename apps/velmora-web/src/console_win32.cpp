// Windows only: writing to standard error.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console.h"

namespace velmora_web {

namespace {

std::wstring to_wide(std::string_view text) {
  const int size = static_cast<int>(text.size());
  std::wstring wide(
      static_cast<std::size_t>(::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0)),
      L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
  return wide;
}

std::string from_wide(std::wstring_view text) {
  const int size = static_cast<int>(text.size());
  std::string narrow(static_cast<std::size_t>(::WideCharToMultiByte(CP_UTF8, 0, text.data(), size,
                                                                    nullptr, 0, nullptr, nullptr)),
                     '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(),
                        static_cast<int>(narrow.size()), nullptr, nullptr);
  return narrow;
}

// "{system message} (os error {code})".
std::string describe(DWORD code) {
  wchar_t *buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
  std::string message = "Unknown error";
  if (length > 0 && buffer != nullptr) {
    message = from_wide(std::wstring_view(buffer, length));
    ::LocalFree(buffer);
  }
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
    message.pop_back();
  }
  return message + " (os error " + std::to_string(static_cast<int>(code)) + ")";
}

// Writes all of `text`, through the wide-character API for a console;
// returns 0 or the error code of the failure. Both loops resume after
// partial writes and fail on a write that takes nothing.
DWORD write_all(HANDLE handle, std::string_view text) {
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode)) {
    const std::wstring wide = to_wide(text);
    std::wstring_view rest = wide;
    while (!rest.empty()) {
      // Chunks that a console takes in one call, never splitting a pair.
      std::size_t chunk = std::min<std::size_t>(rest.size(), 8192);
      if (chunk < rest.size() && rest[chunk - 1] >= 0xD800 && rest[chunk - 1] <= 0xDBFF) {
        --chunk;
      }
      DWORD written = 0;
      if (!::WriteConsoleW(handle, rest.data(), static_cast<DWORD>(chunk), &written, nullptr)) {
        return ::GetLastError();
      }
      if (written == 0) {
        return ERROR_WRITE_FAULT;
      }
      rest.remove_prefix(std::min<std::size_t>(written, chunk));
    }
    return 0;
  }
  while (!text.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(handle, text.data(), chunk, &written, nullptr)) {
      return ::GetLastError();
    }
    if (written == 0) {
      return ERROR_WRITE_FAULT;
    }
    text.remove_prefix(std::min<std::size_t>(written, text.size()));
  }
  return 0;
}

} // namespace

void print_to_stderr(std::string_view text) {
  const HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    return;
  }
  // A handle value that names no open handle counts as not open.
  const DWORD error = write_all(handle, text);
  if (error == 0 || error == ERROR_INVALID_HANDLE) {
    return;
  }
  write_all(handle, "failed printing to stderr: " + describe(error) + "\n");
  std::exit(101);
}

} // namespace velmora_web
