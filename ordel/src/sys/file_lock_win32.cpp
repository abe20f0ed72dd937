// Windows only: the advisory file lock, by LockFileEx().
#include <windows.h>

#include "sys/file_lock.h"
#include "sys/unique_handle_win32.h"
#include "sys/wide_win32.h"

namespace ordel::sys {

// Closing the handle releases its locks.
struct FileLock::Handle {
  UniqueHandle file;
};

FileLock::FileLock(Owner<Handle> handle) : m_handle(std::move(handle)) {}
FileLock::FileLock(FileLock &&other) noexcept = default;
FileLock::~FileLock() = default;

const std::string &FileLock::locked_path(const std::string &, const std::string &file) {
  return file;
}

SysResult<FileLock> FileLock::acquire(const std::string &, const std::string &file) {
  // Shared for reading and writing, so that a waiting run can open it too
  // (the lock, not the sharing mode, keeps the runs apart), but not for
  // deleting, which would let the lock go with its directory.
  UniqueHandle handle(::CreateFileW(to_wide_path(file).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) {
    return last_os_error();
  }
  // The whole range a file can have, from byte 0; waits until granted.
  OVERLAPPED at{};
  if (!::LockFileEx(handle.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &at)) {
    return last_os_error();
  }
  return FileLock(Owner<Handle>(new Handle{std::move(handle)}));
}

} // namespace ordel::sys
