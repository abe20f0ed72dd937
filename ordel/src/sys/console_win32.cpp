// Windows only: the standard handles and the command line.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "sys/console.h"
#include "sys/wide_win32.h"
#include "sys/windows_command_line.h"
#include "sys/write_win32.h"

namespace ordel::sys {

namespace {

constexpr std::array<DWORD, 3> k_standard_handles{STD_INPUT_HANDLE, STD_OUTPUT_HANDLE,
                                                  STD_ERROR_HANDLE};

bool is_open(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  // A value that names no open handle (one closed by whoever passed it on)
  // is no better than none.
  ::SetLastError(ERROR_SUCCESS);
  return ::GetFileType(handle) != FILE_TYPE_UNKNOWN || ::GetLastError() == ERROR_SUCCESS;
}

// Writes all of `text`: through the wide-character console API for a
// console, so that the console shows UTF-8 text right, else as bytes.
// Returns 0 or the error code of the failure.
DWORD write_text(HANDLE handle, std::string_view text) {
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
  return write_all(handle, text);
}

} // namespace

void prepare_standard_streams() {
  for (const DWORD which : k_standard_handles) {
    if (is_open(::GetStdHandle(which))) {
      continue;
    }
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    const HANDLE null_device =
        ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      &inheritable, OPEN_EXISTING, 0, nullptr);
    if (null_device == INVALID_HANDLE_VALUE || !::SetStdHandle(which, null_device)) {
      ::ExitProcess(101);
    }
  }
}

Arguments command_line(int, char **) {
  // The narrow arguments are in the ANSI code page; the wide command line
  // holds them all.
  Arguments arguments;
  for (const std::wstring &arg : split_command_line(::GetCommandLineW())) {
    if (!arguments.first_invalid && !is_valid_utf16(arg)) {
      arguments.first_invalid = arguments.list.size();
    }
    arguments.list.push_back(from_wide(arg));
  }
  return arguments;
}

void print(Stream stream, std::string_view text) {
  const HANDLE handle =
      ::GetStdHandle(stream == Stream::out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    return;
  }
  const DWORD error = write_text(handle, text);
  if (error == 0 || error == ERROR_INVALID_HANDLE) {
    return;
  }
  std::string report = "failed printing to ";
  report += stream == Stream::out ? "stdout" : "stderr";
  report += ": ";
  report += os_error(static_cast<int>(error)).text;
  report += '\n';
  const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  if (err != nullptr && err != INVALID_HANDLE_VALUE) {
    write_text(err, report);
  }
  std::exit(101);
}

} // namespace ordel::sys
