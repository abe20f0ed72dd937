// Runs a program under ptrace and kills it with SIGKILL as it enters its
// N-th rename system call, before the call is made: a kill at a moment that
// the tests choose, with no hook in the program itself.
//
//   kill_at_rename [-SIGNAL | -run COMMAND] [-log FILE] N program [args...]
//
// Exits with 0 when it killed the program, or, when the program ended
// before its N-th rename, prints the number of renames it made and exits
// with 3. With -SIGNAL (a number), it sends that signal in place of the
// kill and lets the program go on: it prints the number of renames made
// in all, and exits with 0 when the signal ended the program, 4 when the
// program ended otherwise, 3 when it ended before its N-th rename. With
// -run, it holds the N-th rename while `/bin/sh -c COMMAND` runs, then lets
// it go on: it prints the number of renames made in all, and exits with the
// program's status (3 when it ended before its N-th rename). With -log, it
// appends a line to FILE for each flush the program asks for ("fsync
// PATH", "fdatasync PATH", "syncfs PATH", PATH being what the descriptor
// names) and each rename it enters ("rename"). Linux on x86-64 and AArch64
// only.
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
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

// The system call that the stopped child is entering: its number and its
// first argument.
struct Call {
  long number;
  long first;
};

Call syscall_entered(pid_t child) {
  user_regs_struct regs{};
  iovec io{&regs, sizeof regs};
  if (ptrace(PTRACE_GETREGSET, child, NT_PRSTATUS, &io) != 0) {
    return {-1, 0};
  }
#if defined(__x86_64__)
  return {static_cast<long>(regs.orig_rax), static_cast<long>(regs.rdi)};
#elif defined(__aarch64__)
  return {static_cast<long>(regs.regs[8]), static_cast<long>(regs.regs[0])};
#else
#error "kill_at_rename knows the system call registers of x86-64 and AArch64 only"
#endif
}

// The name of a flush call, or nothing.
const char *flush_name(long number) {
  switch (number) {
  case SYS_fsync:
    return "fsync";
  case SYS_fdatasync:
    return "fdatasync";
  case SYS_syncfs:
    return "syncfs";
  default:
    return nullptr;
  }
}

// What the descriptor `fd` of `child` names.
std::string descriptor_path(pid_t child, long fd) {
  const std::string link = "/proc/" + std::to_string(child) + "/fd/" + std::to_string(fd);
  char target[4096];
  const ssize_t size = readlink(link.c_str(), target, sizeof target);
  return size < 0 ? std::string("?") : std::string(target, static_cast<std::size_t>(size));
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
  const char *command = nullptr;
  std::FILE *log = nullptr;
  while (argc > 1 && argv[1][0] == '-') {
    if (std::strcmp(argv[1], "-run") == 0 && argc > 2) {
      command = argv[2];
    } else if (std::strcmp(argv[1], "-log") == 0 && argc > 2) {
      log = std::fopen(argv[2], "a");
    } else {
      signal_to_send = std::atoi(argv[1] + 1);
      argv += 1;
      argc -= 1;
      continue;
    }
    argv += 2;
    argc -= 2;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: kill_at_rename [-SIGNAL | -run COMMAND] [-log FILE] N program "
                         "[args...]\n");
    return 2;
  }
  const long wanted = std::atol(argv[1]);
  const pid_t child = fork();
  if (child == 0) {
    // The signals take their default action, as from a terminal, even when
    // this helper was started with them ignored (in the background).
    for (const int sent : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      std::signal(sent, SIG_DFL);
    }
    // LeakSanitizer cannot work in a traced program and ends it with an
    // error of its own, so a sanitized program runs here without it.
    const char *const asan_options = std::getenv("ASAN_OPTIONS");
    std::string options = asan_options != nullptr ? asan_options : "";
    options += options.empty() ? "detect_leaks=0" : ":detect_leaks=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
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
    if (entering) {
      const Call call = syscall_entered(child);
      if (log != nullptr && flush_name(call.number) != nullptr) {
        std::fprintf(log, "%s %s\n", flush_name(call.number),
                     descriptor_path(child, call.first).c_str());
      }
      if (is_rename(call.number)) {
        if (log != nullptr) {
          std::fprintf(log, "rename\n");
        }
        if (++renames == wanted) {
          sent = true;
          if (command != nullptr) {
            // The program waits at the rename until the command has ended.
            std::fflush(nullptr);
            const int ran = std::system(command);
            static_cast<void>(ran);
          } else {
            kill(child, signal_to_send);
            if (signal_to_send == SIGKILL) {
              waitpid(child, &status, 0);
              return 0;
            }
          }
        }
      }
    }
    entering = !entering;
  }
  if (log != nullptr) {
    std::fclose(log);
  }
  std::printf("%ld\n", renames);
  if (!sent) {
    return 3;
  }
  if (command != nullptr) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return WIFSIGNALED(status) && WTERMSIG(status) == signal_to_send ? 0 : 4;
}
