// POSIX only: programs started by posix_spawnp, their captured streams read
// together with poll, and the environment through getenv and setenv.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/launch.h"
#include "support/linux_helpers.h"

// The environment that children inherit. POSIX has the program declare it:
// not every <unistd.h> does (macOS's does not).
extern char **environ; // NOLINT(readability-redundant-declaration)

namespace ordel::test {

struct Launched::Handles {
  pid_t pid = -1;
  bool own_group = false;
  // The reading ends of the captured streams; -1 for none.
  int out = -1;
  int err = -1;
};

namespace {

// A pipe whose ends children do not inherit: pipe() and FD_CLOEXEC, as
// pipe2() is not on every POSIX system (macOS lacks it). The tests start
// children from one thread, so none starts between the two calls.
bool make_pipe(int (&ends)[2]) {
  if (::pipe(ends) != 0) {
    return false;
  }
  for (const int fd : ends) {
    if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
      ::close(ends[0]);
      ::close(ends[1]);
      return false;
    }
  }
  return true;
}

void close_fd(int &fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

// Reads both descriptors to their end, whichever has something, into the
// texts; closes each at its end.
void read_to_end(int &out_fd, std::string &out, int &err_fd, std::string &err) {
  int *const fds[] = {&out_fd, &err_fd};
  std::string *const texts[] = {&out, &err};
  std::vector<char> buffer(1 << 16);
  for (;;) {
    pollfd polled[2];
    int which[2];
    nfds_t count = 0;
    for (int i = 0; i < 2; ++i) {
      if (*fds[i] >= 0) {
        polled[count] = {*fds[i], POLLIN, 0};
        which[count++] = i;
      }
    }
    if (count == 0) {
      return;
    }
    if (::poll(polled, count, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      ADD_FAILURE() << "poll: " << std::strerror(errno);
      close_fd(out_fd);
      close_fd(err_fd);
      return;
    }
    for (nfds_t k = 0; k < count; ++k) {
      if (polled[k].revents == 0) {
        continue;
      }
      const ssize_t n = ::read(polled[k].fd, buffer.data(), buffer.size());
      if (n > 0) {
        texts[which[k]]->append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close_fd(*fds[which[k]]);
      }
    }
  }
}

} // namespace

const int k_kill_signal = SIGKILL;

Launched::Launched(std::unique_ptr<Handles> handles) : m_handles(std::move(handles)) {}

Launched::Launched(Launched &&other) noexcept = default;

Launched::~Launched() {
  if (m_handles && m_handles->pid >= 0) {
    finish();
  }
}

std::optional<Launched> Launched::start(const Launch &launch) {
  auto handles = std::make_unique<Handles>();
  handles->own_group = launch.own_group;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // This process's copies of the descriptors that the child gets.
  std::vector<int> given;
  const auto connect = [&](Sink sink, int target, int &reader) {
    int pipe_fds[2];
    switch (sink) {
    case Sink::capture:
    case Sink::broken_pipe:
      if (!make_pipe(pipe_fds)) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return;
      }
      if (sink == Sink::capture) {
        reader = pipe_fds[0];
      } else {
        ::close(pipe_fds[0]);
      }
      given.push_back(pipe_fds[1]);
      posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], target);
      return;
    case Sink::null:
      posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0);
      return;
    case Sink::full:
#ifdef ORDEL_LINUX_HELPERS
      posix_spawn_file_actions_addopen(&actions, target, "/dev/full", O_WRONLY, 0);
#else
      ADD_FAILURE() << "/dev/full is Linux's, which this build leaves out";
#endif
      return;
    case Sink::closed:
      posix_spawn_file_actions_addclose(&actions, target);
      return;
    case Sink::stale:
    case Sink::read_only:
      ADD_FAILURE() << "a sink of Windows only";
      return;
    }
  };
  connect(launch.out, 1, handles->out);
  connect(launch.err, 2, handles->err);
  if (!launch.cwd.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, launch.cwd.c_str());
  }

  // No blocked signal, and the default SIGPIPE (this process may ignore it).
  sigset_t no_signals;
  sigemptyset(&no_signals);
  sigset_t pipe_signal = no_signals;
  sigaddset(&pipe_signal, SIGPIPE);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes,
                           static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                              (launch.own_group ? POSIX_SPAWN_SETPGROUP : 0)));
  posix_spawnattr_setsigmask(&attributes, &no_signals);
  posix_spawnattr_setsigdefault(&attributes, &pipe_signal);
  // A group of its own is named after the child.
  posix_spawnattr_setpgroup(&attributes, 0);

  std::vector<char *> argv{const_cast<char *>(launch.program.c_str())};
  for (const std::string &arg : launch.args) {
    argv.push_back(const_cast<char *>(arg.c_str()));
  }
  argv.push_back(nullptr);
  const int error = posix_spawnp(&handles->pid, launch.program.c_str(), &actions, &attributes,
                                 argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  for (const int fd : given) {
    ::close(fd);
  }
  if (error != 0) {
    close_fd(handles->out);
    close_fd(handles->err);
    ADD_FAILURE() << "cannot start " << launch.program << ": " << std::strerror(error);
    return std::nullopt;
  }
  return Launched(std::move(handles));
}

void Launched::kill() {
  ::kill(m_handles->own_group ? -m_handles->pid : m_handles->pid, k_kill_signal);
}

Outcome Launched::finish() {
  Outcome outcome;
  read_to_end(m_handles->out, outcome.out, m_handles->err, outcome.err);
  int status = 0;
  while (::waitpid(m_handles->pid, &status, 0) < 0 && errno == EINTR) {
  }
  m_handles->pid = -1;
  if (WIFEXITED(status)) {
    outcome.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    outcome.signal = WTERMSIG(status);
  }
  return outcome;
}

std::optional<std::string> get_env(const std::string &name) {
  const char *value = std::getenv(name.c_str());
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

void set_env(const std::string &name, const std::optional<std::string> &value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

const std::string k_not_unicode = "\xE9";

} // namespace ordel::test
