// POSIX only: the advisory file lock, by flock().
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

} // namespace

// Closing the only descriptor of the open file ends the lock.
struct FileLock::Handle {
  UniqueFd fd;
};

FileLock::FileLock(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {}
FileLock::FileLock(FileLock &&other) noexcept = default;
FileLock::~FileLock() = default;

SysResult<FileLock> FileLock::acquire(const std::string &path) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd.valid()) {
    return last_os_error();
  }
  while (::flock(fd.get(), k_lock_exclusive) != 0) {
    if (errno != EINTR) {
      return last_os_error();
    }
  }
  return FileLock(std::make_unique<Handle>(Handle{std::move(fd)}));
}

} // namespace ordel::sys
