// Writing a whole buffer to a handle. Windows platform code only.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string_view>

namespace ordel::sys {

// Writes all of `bytes`, resuming after partial writes, in chunks whose
// size a DWORD holds; returns 0 or the error code of the failure. A write
// that takes nothing fails with ERROR_WRITE_FAULT instead of trying again
// for ever.
inline DWORD write_all(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr)) {
      return ::GetLastError();
    }
    if (written == 0) {
      return ERROR_WRITE_FAULT;
    }
    bytes.remove_prefix(std::min<std::size_t>(written, bytes.size()));
  }
  return 0;
}

} // namespace ordel::sys
