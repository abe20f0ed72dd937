// POSIX only: the advisory lock, by flock() on a directory, or by fcntl() on
// a file where the file system takes no flock() on a directory (NFS).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "sys/file_lock.h"
#include "sys/posix_io.h"

// The system's <sys/file.h>, which declares flock(), is hidden by this
// tree's own sys/file.h on the include path; the call and its operation are
// declared here as the systems define them.
extern "C" int flock(int fd, int operation);

namespace ordel::sys {

namespace {

constexpr int k_lock_exclusive = 2; // LOCK_EX

// Waits for flock() on `fd`; the error number, or 0.
int flock_exclusive(int fd) {
  while (::flock(fd, k_lock_exclusive) != 0) {
    if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

// Waits for a record lock on the whole of the file `file`, created when
// missing. NFS grants these through its lock service, where flock() of a
// directory fails: the lock is then on a file that deleting its directory
// takes away, the best such a file system allows.
SysResult<UniqueFd> lock_file(const std::string &file) {
  UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!fd.valid()) {
    return last_os_error();
  }
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  while (::fcntl(fd.get(), F_SETLKW, &whole) != 0) {
    if (errno != EINTR) {
      return last_os_error();
    }
  }
  return fd;
}

} // namespace

// Closing the only descriptor of the open file ends the lock.
struct FileLock::Handle {
  UniqueFd fd;
};

FileLock::FileLock(Owner<Handle> handle) : m_handle(std::move(handle)) {}
FileLock::FileLock(FileLock &&other) noexcept = default;
FileLock::~FileLock() = default;

const std::string &FileLock::locked_path(const std::string &dir, const std::string &) {
  return dir;
}

SysResult<FileLock> FileLock::acquire(const std::string &dir, const std::string &file) {
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) {
    return last_os_error();
  }
  const int failed = flock_exclusive(fd.get());
  if (failed == 0) {
    return FileLock(Owner<Handle>(new Handle{std::move(fd)}));
  }
  // NFS takes no flock() of a descriptor opened for reading only (EBADF),
  // or none at all (ENOLCK, EOPNOTSUPP).
  if (failed != EBADF && failed != ENOLCK && failed != EOPNOTSUPP) {
    return os_error(failed);
  }
  auto locked = lock_file(file);
  if (!locked) {
    return SysError{os_error(failed).text + "; nor a lock of " + file + ": " + locked.error().text};
  }
  return FileLock(Owner<Handle>(new Handle{std::move(*locked)}));
}

} // namespace ordel::sys
