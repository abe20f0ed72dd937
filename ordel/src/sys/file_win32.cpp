// Windows only: files and directories, by wide-character paths.
#include <windows.h>

#include <algorithm>

#include "sys/file.h"
#include "sys/path.h"
#include "sys/unique_handle_win32.h"
#include "sys/wide_win32.h"
#include "util/utf8.h"

namespace ordel::sys {

namespace {

SysResult<UniqueHandle> open_for_writing(const std::string &path) {
  UniqueHandle file(::CreateFileW(to_wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    return last_os_error();
  }
  return file;
}

SysResult<> write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) {
      return last_os_error();
    }
    bytes.remove_prefix(written);
  }
  return {};
}

SysResult<> close_checked(UniqueHandle &file) {
  if (!::CloseHandle(file.release())) {
    return last_os_error();
  }
  return {};
}

bool is_directory(const std::wstring &path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

} // namespace

SysResult<std::string> read_file(const std::string &path) {
  UniqueHandle file(::CreateFileW(to_wide(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    return last_os_error();
  }
  std::string bytes;
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(file.get(), &size) && size.QuadPart > 0) {
    bytes.reserve(static_cast<std::size_t>(size.QuadPart));
  }
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr)) {
      return last_os_error();
    }
    if (n == 0) {
      break;
    }
    bytes.append(buffer, n);
  }
  return bytes;
}

SysResult<std::string> read_text_file(const std::string &path) {
  auto bytes = read_file(path);
  if (bytes && !is_valid_utf8(*bytes)) {
    return SysError{"stream did not contain valid UTF-8"};
  }
  return bytes;
}

bool path_exists(const std::string &path) {
  return ::GetFileAttributesW(to_wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

SysResult<> write_file(const std::string &path, std::string_view bytes) {
  auto file = open_for_writing(path);
  if (!file) {
    return std::move(file).error();
  }
  if (auto written = write_all(file->get(), bytes); !written) {
    return written;
  }
  return close_checked(*file);
}

SysResult<> write_replacement(const std::string &path, std::string_view bytes,
                              const std::string &) {
  // Windows keeps no permission bits to carry over; a read-only model
  // refuses the replacement instead.
  auto file = open_for_writing(path);
  if (!file) {
    return std::move(file).error();
  }
  if (auto written = write_all(file->get(), bytes); !written) {
    return written;
  }
  if (!::FlushFileBuffers(file->get())) {
    return last_os_error();
  }
  return close_checked(*file);
}

SysResult<> create_directories(const std::string &path) {
  const std::wstring wide = to_wide(path);
  if (path.empty() || is_directory(wide)) {
    return {};
  }
  if (::CreateDirectoryW(wide.c_str(), nullptr)) {
    return {};
  }
  DWORD error = ::GetLastError();
  if (error == ERROR_PATH_NOT_FOUND) {
    const std::string parent = parent_or_dot(path);
    if (parent != "." && parent != path) {
      if (auto made = create_directories(parent); !made) {
        return made;
      }
      if (::CreateDirectoryW(wide.c_str(), nullptr)) {
        return {};
      }
      error = ::GetLastError();
    }
  }
  if (is_directory(wide)) {
    return {};
  }
  return os_error(static_cast<int>(error));
}

SysResult<> replace_file(const std::string &from, const std::string &to) {
  if (!::MoveFileExW(to_wide(from).c_str(), to_wide(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return last_os_error();
  }
  return {};
}

} // namespace ordel::sys
