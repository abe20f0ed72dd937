// POSIX only: fork and exec with hand-made standard streams, and the
// environment.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "support/redirect.h"

namespace ordel::test {

namespace {

// Opens the descriptor that the child gets for `sink`; -1 for closed.
int open_sink(Sink sink, const std::filesystem::path &capture_file) {
  switch (sink) {
  case Sink::capture:
    // Close-on-exec keeps this descriptor from the program, which gets only the copy that dup2
    // makes without the flag.
    return ::open(capture_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  case Sink::closed:
    return -1;
  case Sink::full:
    return ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  case Sink::stale:
  case Sink::read_only:
    ADD_FAILURE() << "a sink of Windows only";
    return -1;
  case Sink::broken_pipe: {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      return -1;
    }
    ::close(fds[0]);
    return fds[1];
  }
  }
  return -1;
}

std::string read_file(const std::filesystem::path &path) {
  std::string text;
  if (std::FILE *file = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
      text.append(buffer, n);
    }
    std::fclose(file);
  }
  return text;
}

} // namespace

const std::string k_not_unicode = "\xE9";

// An empty text still sets the variable, to nothing; only a missing value removes it.
void set_env(const std::string &name, const std::optional<std::string> &value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

Outcome run_redirected(const std::filesystem::path &program, const std::vector<std::string> &args,
                       const std::filesystem::path &cwd, Sink out, Sink err) {
  // Capturing to files rather than pipes lets the program write any amount while this process just
  // waits for it.
  const std::filesystem::path out_file = cwd / "redirected.out";
  const std::filesystem::path err_file = cwd / "redirected.err";
  const int out_fd = open_sink(out, out_file);
  const int err_fd = open_sink(err, err_file);

  // Built before the fork, so that the child need not allocate memory. The pointers refer to the
  // caller's strings, which outlive the call.
  std::vector<char *> argv{const_cast<char *>(program.c_str())};
  for (const std::string &arg : args) {
    argv.push_back(const_cast<char *>(arg.c_str()));
  }
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    // An ignored signal stays ignored across exec, so the default is restored in case this process
    // ignores SIGPIPE.
    signal(SIGPIPE, SIG_DFL);
    const int in_fd = ::open("/dev/null", O_RDONLY);
    dup2(in_fd, 0);
    const int sources[] = {out_fd, err_fd};
    for (int target = 1; target <= 2; ++target) {
      if (sources[target - 1] >= 0) {
        dup2(sources[target - 1], target);
      } else {
        // Closed explicitly, or the program would inherit this process's own stream.
        close(target);
      }
    }
    // The directory changes before execv, so a relative program path is looked up from cwd. PATH
    // is not searched.
    if (chdir(cwd.c_str()) == 0) {
      execv(program.c_str(), argv.data());
    }
    // Reached only when chdir or execv fails. _exit skips the exit handlers and stdio buffers
    // copied from the parent, and the caller sees status 127.
    _exit(127);
  }
  for (const int fd : {out_fd, err_fd}) {
    if (fd >= 0) {
      ::close(fd);
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  Outcome outcome;
  // A program ended by a signal has no exit status, so the field keeps its initial value.
  if (WIFEXITED(status)) {
    outcome.status = WEXITSTATUS(status);
  }
  if (out == Sink::capture) {
    outcome.out = read_file(out_file);
  }
  if (err == Sink::capture) {
    outcome.err = read_file(err_file);
  }
  return outcome;
}

} // namespace ordel::test
