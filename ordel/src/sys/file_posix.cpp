// POSIX only: files and directories.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "sys/file.h"
#include "sys/posix_io.h"

namespace ordel::sys {

namespace {

SysResult<> write_bytes(int fd, std::string_view bytes) {
  if (const int error = write_all(fd, bytes); error != 0) {
    return os_error(error);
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

bool is_directory(const std::string &path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string parent_of(const std::string &path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

SysResult<std::string> read_file(const std::string &path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    return last_os_error();
  }
  std::string bytes;
  struct stat info {};
  if (::fstat(fd.get(), &info) == 0 && info.st_size > 0) {
    bytes.reserve(static_cast<std::size_t>(info.st_size));
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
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
  }
  return bytes;
}

bool path_exists(const std::string &path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

SysResult<> write_file(const std::string &path, std::string_view bytes) {
  auto fd = open_for_writing(path);
  if (!fd) {
    return std::move(fd).error();
  }
  if (auto written = write_bytes(fd->get(), bytes); !written) {
    return written;
  }
  return close_checked(*fd);
}

SysResult<> write_replacement(const std::string &path, std::string_view bytes,
                              const std::string &model) {
  auto fd = open_for_writing(path);
  if (!fd) {
    return std::move(fd).error();
  }
  struct stat info {};
  if (::stat(model.c_str(), &info) == 0 && ::fchmod(fd->get(), info.st_mode & 07777) != 0) {
    return last_os_error();
  }
  if (auto written = write_bytes(fd->get(), bytes); !written) {
    return written;
  }
  if (::fsync(fd->get()) != 0) {
    return last_os_error();
  }
  return close_checked(*fd);
}

SysResult<> create_directories(const std::string &path) {
  if (path.empty() || is_directory(path)) {
    return {};
  }
  if (::mkdir(path.c_str(), 0777) == 0) {
    return {};
  }
  if (errno == ENOENT) {
    const std::string parent = parent_of(path);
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

SysResult<> replace_file(const std::string &from, const std::string &to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return last_os_error();
  }
  // Make the new directory entry durable too; the rename itself has already
  // succeeded, so a directory that cannot be flushed is not a failure.
  UniqueFd dir(::open(parent_of(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) {
    ::fsync(dir.get());
  }
  return {};
}

} // namespace ordel::sys
