// POSIX only: a process group started by fork and exec, ended by SIGKILL.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "support/interrupt.h"

namespace ordel::test {

bool run_and_kill(const std::filesystem::path &program, const std::vector<std::string> &args,
                  const std::filesystem::path &cwd, std::chrono::microseconds delay) {
  std::vector<char *> argv{const_cast<char *>(program.c_str())};
  for (const std::string &arg : args) {
    argv.push_back(const_cast<char *>(arg.c_str()));
  }
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    setpgid(0, 0);
    signal(SIGPIPE, SIG_DFL);
    const int null_fd = ::open("/dev/null", O_RDWR);
    for (int target = 0; target <= 2; ++target) {
      dup2(null_fd, target);
    }
    if (chdir(cwd.c_str()) == 0) {
      execv(program.c_str(), argv.data());
    }
    _exit(127);
  }
  // Also set here, so that the group exists before the kill whichever
  // process runs first.
  ::setpgid(pid, pid);
  std::this_thread::sleep_for(delay);
  ::kill(-pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

} // namespace ordel::test
