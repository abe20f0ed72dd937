// POSIX only: child processes through posix_spawn, or fork where
// posix_spawn cannot set the child's working directory.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The calls that only Linux has are used there alone, and not at all in a
// build for plain POSIX (ORDEL_PORTABLE_POSIX), which runs the fallbacks that
// macOS and the BSDs run: glibc's posix_spawn_file_actions_addchdir_np
// (2.29), MADV_HUGEPAGE and F_SETPIPE_SZ.
#if !defined(ORDEL_PORTABLE_POSIX) && defined(__GLIBC__) &&                                        \
    (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29))
#define ORDEL_SPAWN_ADDCHDIR 1
#endif
#if !defined(ORDEL_PORTABLE_POSIX) && defined(__linux__) && defined(MADV_HUGEPAGE)
#define ORDEL_HUGE_PAGES 1
#endif
#if !defined(ORDEL_PORTABLE_POSIX) && defined(__linux__) && defined(F_SETPIPE_SZ)
#define ORDEL_PIPE_SIZE 1
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "sys/child_parts.h"
#include "sys/posix_io.h"
#include "sys/process.h"
#include "util/owner.h"

namespace ordel::sys {

namespace {

// Speed for big outputs, where the benchmarks show that it pays (figures in
// bench/README.md, "Big outputs"). A child's standard output goes through a
// pipe of k_out_pipe_size bytes, so that the child writes on while we are busy
// (with the default 64 KiB, `assets` on 1,000,000 paths took 1.30 times as
// long, `layers` on a 100 MB document 1.35 times). A captured output that
// grows to k_huge_pages_from bytes gets transparent huge pages (without them
// that `layers` took 3.3 times as long, its fresh memory faulted in 4 KiB at a
// time). Both are Linux's, and unused in a build without its calls.
struct BigOutputs {
  [[maybe_unused]] static constexpr int k_out_pipe_size = 1 << 20;
  [[maybe_unused]] static constexpr std::size_t k_huge_pages_from = 4 << 20;
};

std::string absolute(const std::string &path) {
  if (!path.empty() && path.front() == '/') {
    return path;
  }
  std::string cwd(4096, '\0');
  while (::getcwd(cwd.data(), cwd.size()) == nullptr && errno == ERANGE) {
    cwd.resize(cwd.size() * 2);
  }
  cwd.resize(std::char_traits<char>::length(cwd.c_str()));
  return cwd.empty() ? path : cwd + "/" + path;
}

bool is_executable_file(const std::string &path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// The path to execute. A name with a slash is taken as given; a bare name is
// searched on PATH, skipping empty entries so that the current directory is
// never searched by accident. The result is absolute, because the child
// changes its working directory before it executes it.
SysResult<std::string> resolve_program(const std::string &program) {
  if (program.empty()) {
    return SysError{"program path has no file name"};
  }
  if (program.find('/') != std::string::npos) {
    return absolute(program);
  }
  const char *search = std::getenv("PATH");
  const std::string_view dirs = search != nullptr ? search : "/bin:/usr/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string_view::npos) {
      end = dirs.size();
    }
    const std::string_view dir = dirs.substr(start, end - start);
    if (!dir.empty()) {
      std::string candidate(dir);
      candidate += '/';
      candidate += program;
      if (is_executable_file(candidate)) {
        return absolute(candidate);
      }
    }
    start = end + 1;
  }
  return SysError{"program not found"};
}

// Descriptors for the child's standard streams; -1 keeps the parent's.
struct ChildStreams {
  int in = -1;
  int out = -1;
  int err = -1;
};

// A pipe whose ends children do not inherit. pipe2() would make it so in one
// call, but POSIX has only pipe() and FD_CLOEXEC; as children are started
// from one thread, none can start between the two.
SysResult<> make_pipe(UniqueFd &read_end, UniqueFd &write_end) {
  int ends[2];
  if (::pipe(ends) != 0) {
    return last_os_error();
  }
  read_end.reset(ends[0]);
  write_end.reset(ends[1]);
  for (const int fd : ends) {
    if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
      return last_os_error();
    }
  }
  return {};
}

#ifdef ORDEL_SPAWN_ADDCHDIR

// Starts the program through posix_spawn, which does not copy the parent's
// memory the way fork does (that copy was most of what a captured run of a
// small child cost). The child starts with no blocked signals and the default
// SIGPIPE, which the parent ignores; a failing chdir or exec comes back as
// posix_spawn's error.
SysResult<pid_t> start_child(const std::string &path, const std::vector<char *> &argv,
                             const std::string &working_dir, ChildStreams streams) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::array<int, 3> sources{streams.in, streams.out, streams.err};
  for (int target = 0; target < 3; ++target) {
    if (sources[target] >= 0) {
      posix_spawn_file_actions_adddup2(&actions, sources[target], target);
    }
  }
  if (!working_dir.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  const int error = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    return os_error(error);
  }
  return pid;
}

#else

// The child's side of start_child(): from fork to exec only calls that are
// safe there. On failure it writes the errno to `report` and exits.
[[noreturn]] void become_child(const std::string &path, const std::vector<char *> &argv,
                               const std::string &working_dir, ChildStreams streams, int report) {
  const std::array<int, 3> sources{streams.in, streams.out, streams.err};
  int error = 0;
  for (int target = 0; target < 3 && error == 0; ++target) {
    if (sources[target] == target) {
      // Already in place: it only has to stay open across exec.
      error = ::fcntl(target, F_SETFD, 0) == 0 ? 0 : errno;
    } else if (sources[target] >= 0) {
      error = ::dup2(sources[target], target) >= 0 ? 0 : errno;
    }
  }
  if (error == 0 && !working_dir.empty() && ::chdir(working_dir.c_str()) != 0) {
    error = errno;
  }
  if (error == 0) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::execv(path.c_str(), argv.data());
    error = errno;
  }
  const ssize_t reported = ::write(report, &error, sizeof error);
  ::_exit(reported < 0 ? 126 : 127);
}

// Starts the program with fork, as posix_spawn cannot give the child a
// working directory here. The child starts with no blocked signals and the
// default SIGPIPE, which the parent ignores. A failing chdir or exec comes
// back through a pipe that a successful exec closes, as the errno that it
// failed with.
SysResult<pid_t> start_child(const std::string &path, const std::vector<char *> &argv,
                             const std::string &working_dir, ChildStreams streams) {
  UniqueFd report_read;
  UniqueFd report_write;
  if (auto piped = make_pipe(report_read, report_write); !piped) {
    return std::move(piped).error();
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    return last_os_error();
  }
  if (pid == 0) {
    become_child(path, argv, working_dir, streams, report_write.get());
  }
  report_write.reset();
  int error = 0;
  ssize_t n = 0;
  while ((n = ::read(report_read.get(), &error, sizeof error)) < 0 && errno == EINTR) {
  }
  if (n <= 0) {
    return pid;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return os_error(error);
}

#endif

// The child's program is looked up before it starts.
SysResult<pid_t> spawn(const Command &command, ChildStreams streams) {
  auto path = resolve_program(command.program);
  if (!path) {
    return std::move(path).error();
  }
  std::vector<char *> argv;
  argv.reserve(command.args.size() + 2);
  argv.push_back(const_cast<char *>(command.program.c_str()));
  for (const std::string &arg : command.args) {
    argv.push_back(const_cast<char *>(arg.c_str()));
  }
  argv.push_back(nullptr);
  return start_child(*path, argv, command.working_dir, streams);
}

SysResult<ExitStatus> wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return last_os_error();
    }
  }
  ExitStatus result;
  if (WIFEXITED(status)) {
    result.code = WEXITSTATUS(status);
  }
  return result;
}

#ifdef ORDEL_HUGE_PAGES
// Asks for transparent huge pages for the whole pages inside the buffer,
// where the system offers them.
void advise_huge_pages(char *data, std::size_t size) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto address = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (address + page - 1) & ~(page - 1);
  const std::uintptr_t last = (address + size) & ~(page - 1);
  if (last > first) {
    ::madvise(data + (first - address), last - first, MADV_HUGEPAGE);
  }
}
#endif

// Reads both pipes until both are at their end, standard output into the
// sink, standard error into `err`.
SysResult<> drain(int out_fd, int err_fd, OutputSink out, std::string &err) {
  // Large reads keep the number of wake-ups small for big outputs. The
  // buffer is left uninitialised, so only the pages that reads fill are ever
  // touched: zeroing all of it cost more than a whole short run.
  constexpr std::size_t k_read_size = 1 << 20;
  const Owner<char[]> buffer(new char[k_read_size]);
  std::array<pollfd, 2> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
  int open_count = 2;
  while (open_count > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return last_os_error();
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) {
        continue;
      }
      const ssize_t n = ::read(fds[i].fd, buffer.get(), k_read_size);
      if (n > 0) {
        const std::string_view chunk(buffer.get(), static_cast<std::size_t>(n));
        if (i == 0) {
          out(chunk);
        } else {
          err.append(chunk);
        }
      } else if (n == 0) {
        fds[i].fd = -1;
        --open_count;
      } else if (errno != EINTR && errno != EAGAIN) {
        return last_os_error();
      }
    }
  }
  return {};
}

} // namespace

// A started child and our ends of its pipes. A child let go before it was
// waited for has its pipes closed first, so that it cannot stall on them.
struct ChildParts {
  ~ChildParts() {
    close_pipes(*this);
    if (pid > 0) {
      (void)wait_for(pid);
    }
  }

  pid_t pid;
  UniqueFd out;
  UniqueFd err;
};

void ChildPartsDeleter::operator()(ChildParts *parts) const noexcept {
  delete parts;
}

SysResult<> drain_pipes(ChildParts &parts, OutputSink sink, std::string &err) {
  return drain(parts.out.get(), parts.err.get(), sink, err);
}

void close_pipes(ChildParts &parts) {
  parts.out.reset();
  parts.err.reset();
}

SysResult<ExitStatus> wait_for_child(ChildParts &parts) {
  return wait_for(std::exchange(parts.pid, -1));
}

// A big output grows by doubling into a fresh buffer that is advised before
// anything is copied into it, so that it gets huge pages throughout.
void append_captured(std::string &output, std::string_view bytes) {
#ifdef ORDEL_HUGE_PAGES
  if (output.capacity() - output.size() < bytes.size()) {
    std::string bigger;
    bigger.reserve(std::max(2 * output.capacity(), output.size() + bytes.size()));
    if (bigger.capacity() >= BigOutputs::k_huge_pages_from) {
      advise_huge_pages(bigger.data(), bigger.capacity());
    }
    bigger += output;
    output.swap(bigger);
  }
#endif
  output.append(bytes);
}

SysResult<CapturingChild> CapturingChild::start(const Command &command) {
  UniqueFd null_in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (!null_in.valid()) {
    return last_os_error();
  }
  UniqueFd out_read;
  UniqueFd out_write;
  if (auto piped = make_pipe(out_read, out_write); !piped) {
    return std::move(piped).error();
  }
  UniqueFd err_read;
  UniqueFd err_write;
  if (auto piped = make_pipe(err_read, err_write); !piped) {
    return std::move(piped).error();
  }
#ifdef ORDEL_PIPE_SIZE
  // Failing to get the larger pipe only costs speed.
  ::fcntl(out_read.get(), F_SETPIPE_SZ, BigOutputs::k_out_pipe_size);
#endif
  // The child's ends are closed on return, so that the pipes end when the
  // child does.
  auto pid = spawn(command, ChildStreams{null_in.get(), out_write.get(), err_write.get()});
  if (!pid) {
    return std::move(pid).error();
  }
  return CapturingChild(Parts(new ChildParts{*pid, std::move(out_read), std::move(err_read)}));
}

SysResult<ExitStatus> run_inherited(const Command &command) {
  auto pid = spawn(command, ChildStreams{});
  if (!pid) {
    return std::move(pid).error();
  }
  return wait_for(*pid);
}

} // namespace ordel::sys
