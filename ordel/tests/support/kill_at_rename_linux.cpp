// Runs a program under ptrace and kills it with SIGKILL as it enters its
// N-th rename system call, before the call is made: a kill at a moment that
// the tests choose, with no hook in the program itself.
//
//   kill_at_rename [-SIGNAL] N program [args...]
//
// Exits with 0 when it killed the program, or, when the program ended
// before its N-th rename, prints the number of renames it made and exits
// with 3. With -SIGNAL (a number), it sends that signal in place of the
// kill and lets the program go on: it prints the number of renames made
// in all, and exits with 0 when the signal ended the program, 4 when the
// program ended otherwise, 3 when it ended before its N-th rename. Linux
// on x86-64 and AArch64 only.
#include <elf.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace {

// The number of the system call that the stopped child is entering.
long syscall_number(pid_t child) {
  user_regs_struct regs{};
  iovec io{&regs, sizeof regs};
  if (ptrace(PTRACE_GETREGSET, child, NT_PRSTATUS, &io) != 0) {
    return -1;
  }
#if defined(__x86_64__)
  return static_cast<long>(regs.orig_rax);
#elif defined(__aarch64__)
  return static_cast<long>(regs.regs[8]);
#else
#error "kill_at_rename knows the system call registers of x86-64 and AArch64 only"
#endif
}

// ptrace() with an integer as its data, which the kernel takes as one
// (glibc's ptrace() is variadic).
long trace(__ptrace_request request, pid_t child, long data) {
  return ptrace(request, child, nullptr, data);
}

bool is_rename(long number) {
#ifdef SYS_rename
  if (number == SYS_rename) {
    return true;
  }
#endif
  return number == SYS_renameat || number == SYS_renameat2;
}

} // namespace

int main(int argc, char **argv) {
  int signal_to_send = SIGKILL;
  if (argc > 1 && argv[1][0] == '-') {
    signal_to_send = std::atoi(argv[1] + 1);
    ++argv;
    --argc;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: kill_at_rename [-SIGNAL] N program [args...]\n");
    return 2;
  }
  const long wanted = std::atol(argv[1]);
  const pid_t child = fork();
  if (child == 0) {
    // The signals take their default action, as from a terminal, even when
    // this helper was started with them ignored (in the background).
    for (const int sent : {SIGINT, SIGTERM, SIGHUP}) {
      std::signal(sent, SIG_DFL);
    }
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    raise(SIGSTOP);
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  trace(PTRACE_SETOPTIONS, child, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  long renames = 0;
  bool entering = true;
  bool sent = false;
  int pass_signal = 0;
  for (;;) {
    trace(PTRACE_SYSCALL, child, pass_signal);
    pass_signal = 0;
    if (waitpid(child, &status, 0) != child || WIFEXITED(status) || WIFSIGNALED(status)) {
      break;
    }
    const int signal = WSTOPSIG(status);
    if (signal != (SIGTRAP | 0x80)) {
      // A signal of the program's own (SIGTRAP from the exec included).
      pass_signal = signal == SIGTRAP ? 0 : signal;
      continue;
    }
    if (entering && is_rename(syscall_number(child)) && ++renames == wanted) {
      kill(child, signal_to_send);
      if (signal_to_send == SIGKILL) {
        waitpid(child, &status, 0);
        return 0;
      }
      sent = true;
    }
    entering = !entering;
  }
  std::printf("%ld\n", renames);
  if (!sent) {
    return 3;
  }
  return WIFSIGNALED(status) && WTERMSIG(status) == signal_to_send ? 0 : 4;
}
