// POSIX only: the advisory lock, by flock() on a directory.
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

const std::string &FileLock::locked_path(const std::string &dir, const std::string &) {
  return dir;
}

SysResult<FileLock> FileLock::acquire(const std::string &dir, const std::string &) {
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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
