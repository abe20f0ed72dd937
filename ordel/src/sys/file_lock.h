// An advisory lock on a file, which cooperating processes take to run one
// at a time. It binds no process that does not ask for it.
#pragma once

#include <memory>
#include <string>

#include "sys/sys_error.h"

namespace ordel::sys {

class FileLock {
public:
  // Opens the file at `path`, creating it when missing (never through a
  // symbolic link on POSIX), and waits without a time limit until this
  // process holds the exclusive lock on it: flock() on POSIX, LockFileEx()
  // on Windows. The lock ends with the object, or with the process.
  static SysResult<FileLock> acquire(const std::string &path);

  FileLock(FileLock &&other) noexcept;
  FileLock &operator=(FileLock &&) = delete;
  FileLock(const FileLock &) = delete;
  FileLock &operator=(const FileLock &) = delete;
  ~FileLock();

private:
  struct Handle; // the platform's open file
  explicit FileLock(std::unique_ptr<Handle> handle);

  std::unique_ptr<Handle> m_handle;
};

} // namespace ordel::sys
