// An advisory lock on a file, which cooperating processes take to run one
// at a time. It binds no process that does not ask for it.
#pragma once

#include <string>

#include "sys/sys_error.h"
#include "util/owner.h"

namespace ordel::sys {

class FileLock {
public:
  // Waits without a time limit until this process holds an exclusive lock
  // that nothing done below the directory `dir` can remove, such as
  // deleting a build directory: on POSIX, flock() on `dir` itself (where
  // the file system takes none, as NFS, an fcntl() lock of the file `file`,
  // created when missing; failing that, "{flock's error}; nor a lock of
  // {file}: {error}"); on Windows, where a directory takes no lock,
  // LockFileEx() on the file
  // `file` below it, created when missing and held open without delete
  // sharing, so that neither it nor the directories above it can be
  // deleted meanwhile. The lock ends with the object, or with the process.
  static SysResult<FileLock> acquire(const std::string &dir, const std::string &file);

  // Which of the two acquire() locks, for messages.
  static const std::string &locked_path(const std::string &dir, const std::string &file);

  FileLock(FileLock &&other) noexcept;
  FileLock &operator=(FileLock &&) = delete;
  FileLock(const FileLock &) = delete;
  FileLock &operator=(const FileLock &) = delete;
  ~FileLock();

private:
  struct Handle; // the platform's open file
  explicit FileLock(Owner<Handle> handle);

  Owner<Handle> m_handle;
};

} // namespace ordel::sys
