// POSIX only: files and directories.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "sys/file.h"
#include "sys/file_parts.h"
#include "sys/path.h"
#include "sys/posix_io.h"
#include "util/owner.h"

namespace ordel::sys {

namespace {

// Frees what the C library allocated.
struct FreeMalloced {
  void operator()(char *bytes) const noexcept {
    std::free(bytes);
  }
};

SysResult<> write_bytes(int fd, Pieces pieces) {
  for (const std::string_view bytes : pieces) {
    if (const int error = write_all(fd, bytes); error != 0) {
      return os_error(error);
    }
  }
  return {};
}

SysResult<UniqueFd> open_for_writing(const std::string &path) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.valid()) {
    return last_os_error();
  }
  return fd;
}

SysResult<> close_checked(UniqueFd &fd) {
  if (::close(fd.release()) != 0 && errno != EINTR) {
    return last_os_error();
  }
  return {};
}

// Gives the new file the owner and group of the file it replaces; true when
// it has both. Only a privileged process may give a file away; one that may
// not can often still give it the group.
bool take_owner(int fd, const struct stat &model) {
  struct stat own {};
  if (::fstat(fd, &own) == 0 && own.st_uid == model.st_uid && own.st_gid == model.st_gid) {
    return true;
  }
  if (::fchown(fd, model.st_uid, model.st_gid) == 0) {
    return true;
  }
  return ::fchown(fd, static_cast<uid_t>(-1), model.st_gid) == 0 && own.st_uid == model.st_uid;
}

// Fills a new file: the model's owner, group and permission bits, the
// bytes, a flush to stable storage when `wait` is set, and the close.
SysResult<> fill_new_file(UniqueFd &fd, Pieces bytes, const std::string &model, bool wait) {
  struct stat info {};
  if (::stat(model.c_str(), &info) == 0) {
    // Where the system does not permit it, the file stays the creator's.
    // Before the permission bits: a change of owner clears set-user-ID.
    take_owner(fd.get(), info);
    if (::fchmod(fd.get(), info.st_mode & 07777) != 0) {
      return last_os_error();
    }
  }
  if (auto written = write_bytes(fd.get(), bytes); !written) {
    return written;
  }
  if (wait && ::fsync(fd.get()) != 0) {
    return last_os_error();
  }
  return close_checked(fd);
}

SysResult<> create_and_fill(const std::string &path, Pieces bytes, const std::string &model,
                            bool wait) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd.valid()) {
    return last_os_error();
  }
  auto filled = fill_new_file(fd, bytes, model, wait);
  if (!filled) {
    ::unlink(path.c_str());
  }
  return filled;
}

SysResult<std::string> read_link(const std::string &path) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) {
      return last_os_error();
    }
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

bool is_directory(const std::string &path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

SysResult<std::string> read_file_start(const std::string &path, BytesWanted wanted) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    return last_os_error();
  }
  struct stat info {};
  const std::uint64_t size = ::fstat(fd.get(), &info) == 0 && info.st_size > 0
                                 ? static_cast<std::uint64_t>(info.st_size)
                                 : 0;
  std::string bytes;
  std::uint64_t more = wanted(bytes);
  char buffer[65536];
  while (more > 0) {
    const ssize_t n = ::read(
        fd.get(), buffer, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, more)));
    if (n == 0) {
      break;
    }
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return last_os_error();
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
    more = wanted(bytes);
    reserve_for_the_rest(bytes, size, more);
  }
  return bytes;
}

bool path_exists(const std::string &path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool is_special_file(const std::string &path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

bool same_file(const std::string &path, const std::string &other_path) {
  struct stat a {};
  struct stat b {};
  return ::stat(path.c_str(), &a) == 0 && ::stat(other_path.c_str(), &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

SysResult<std::vector<std::string>> regular_files_in(const std::string &dir) {
  DIR *stream = ::opendir(dir.c_str());
  if (stream == nullptr) {
    return last_os_error();
  }
  std::vector<std::string> names;
  errno = 0;
  while (const struct dirent *entry = ::readdir(stream)) {
    struct stat info {};
    if (::fstatat(::dirfd(stream), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode)) {
      names.emplace_back(entry->d_name);
    }
    errno = 0;
  }
  const int error = errno;
  ::closedir(stream);
  if (error != 0) {
    return os_error(error);
  }
  return names;
}

SysResult<std::string> resolve_links(const std::string &path) {
  // As many links as the kernel itself follows in one path.
  constexpr int k_max_links = 40;
  std::string current = path;
  for (int links = 0; links < k_max_links; ++links) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      return current;
    }
    auto target = read_link(current);
    if (!target) {
      return target;
    }
    current = target->starts_with('/') ? *target : sibling_path(current, *target);
  }
  return os_error(ELOOP);
}

std::optional<std::string> canonical_path(const std::string &path) {
  const Owner<char, FreeMalloced> resolved(::realpath(path.c_str(), nullptr));
  if (!resolved) {
    return std::nullopt;
  }
  return std::string(resolved.get());
}

std::optional<std::uint64_t> system_random_bits() {
  const UniqueFd fd(::open("/dev/urandom", O_RDONLY | O_CLOEXEC));
  std::uint64_t bits = 0;
  // A short read or an interruption, which a read this small does not meet
  // on Linux, leaves the caller its other sources.
  if (!fd.valid() || ::read(fd.get(), &bits, sizeof bits) != sizeof bits) {
    return std::nullopt;
  }
  return bits;
}

std::uint64_t clock_ticks() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000000U +
         static_cast<std::uint64_t>(now.tv_nsec);
}

std::uint64_t process_id() {
  return static_cast<std::uint64_t>(::getpid());
}

SysResult<> write_file(const std::string &path, Pieces bytes) {
  auto fd = open_for_writing(path);
  if (!fd) {
    return std::move(fd).error();
  }
  if (auto written = write_bytes(fd->get(), bytes); !written) {
    return written;
  }
  return close_checked(*fd);
}

SysResult<> write_new_file(const std::string &path, std::string_view bytes,
                           const std::string &model) {
  return create_and_fill(path, Pieces(&bytes, 1), model, true);
}

SysResult<> write_new_file_unflushed(const std::string &path, Pieces bytes,
                                     const std::string &model) {
  return create_and_fill(path, bytes, model, false);
}

// Flushes each file, or on Linux, when there are many, the whole file
// system of each once (syncfs): one commit of its journal in place of one
// per file, which outweighs writing out whatever else is pending there.
SysResult<> flush_all(std::span<const std::string> paths, bool directories) {
  constexpr std::size_t k_many = 16;
  [[maybe_unused]] const bool whole_file_systems = paths.size() > k_many;
  [[maybe_unused]] std::vector<dev_t> flushed;
  for (const std::string &path : paths) {
    UniqueFd fd(
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (directories ? O_DIRECTORY : O_NOFOLLOW)));
    if (!fd.valid()) {
      return last_os_error();
    }
#if defined(__linux__) && !defined(ORDEL_PORTABLE_POSIX)
    if (whole_file_systems) {
      struct stat info {};
      if (::fstat(fd.get(), &info) != 0) {
        return last_os_error();
      }
      if (std::find(flushed.begin(), flushed.end(), info.st_dev) != flushed.end()) {
        continue;
      }
      flushed.push_back(info.st_dev);
      if (::syncfs(fd.get()) != 0) {
        return last_os_error();
      }
      continue;
    }
#endif
    if (::fsync(fd.get()) != 0) {
      return last_os_error();
    }
  }
  return {};
}

SysResult<> flush_files(std::span<const std::string> paths) {
  return flush_all(paths, false);
}

void flush_directories(std::span<const std::string> dirs) {
  static_cast<void>(flush_all(dirs, true));
}

SysResult<> remove_file(const std::string &path) {
  if (::unlink(path.c_str()) != 0) {
    return last_os_error();
  }
  return {};
}

SysResult<> create_directories(const std::string &path) {
  if (path.empty() || is_directory(path)) {
    return {};
  }
  if (::mkdir(path.c_str(), 0777) == 0) {
    return {};
  }
  if (errno == ENOENT) {
    const std::string parent = parent_or_dot(path);
    if (parent != path) {
      if (auto made = create_directories(parent); !made) {
        return made;
      }
      if (::mkdir(path.c_str(), 0777) == 0) {
        return {};
      }
    }
  }
  const int error = errno;
  if (is_directory(path)) {
    return {};
  }
  return os_error(error);
}

Result<void, ReplaceError> rename_file(const std::string &from, const std::string &to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    const int error = errno;
    return ReplaceError{os_error(error), error == EXDEV};
  }
  return {};
}

Result<bool, ReplaceError> exchange_files(const std::string &from, const std::string &to) {
#if defined(__linux__) && !defined(ORDEL_PORTABLE_POSIX) && defined(RENAME_EXCHANGE)
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
    return true;
  }
  const int error = errno;
  // A kernel or file system without the swap.
  if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) {
    return ReplaceError{os_error(error), error == EXDEV};
  }
#else
  static_cast<void>(from);
  static_cast<void>(to);
#endif
  return false;
}

Result<void, ReplaceError> replace_file(const std::string &from, const std::string &to) {
  if (auto renamed = rename_file(from, to); !renamed) {
    return renamed;
  }
  // Make the new directory entry durable too; the rename itself has already
  // succeeded, so a directory that cannot be flushed is not a failure.
  UniqueFd dir(::open(parent_or_dot(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) {
    ::fsync(dir.get());
  }
  return {};
}

bool same_file_system(const std::string &dir, const std::string &other_dir) {
  struct stat a {};
  struct stat b {};
  if (::stat(dir.c_str(), &a) != 0 || ::stat(other_dir.c_str(), &b) != 0) {
    return true;
  }
  return a.st_dev == b.st_dev;
}

} // namespace ordel::sys
