// Has a request to end the program sent to a process that holds the
// requests back (sys::DeferredEndRequests), and tells how that process
// ended: the tests of the hold, with a real process and a real request.
//
//   hold_end_requests REQUEST
//
// Starts a holder: on POSIX a child; on Windows this program again, in a
// process group of its own, on a console of this program's own that no other
// program shares. The holder holds the requests and prints "held"; when
// REQUEST is not "none", it waits until the hold has the request pending
// and prints "request pending". It then ends the hold; should it go on, it prints
// "went on" and exits with 0. On Windows a request that the hold let
// through meanwhile is kept from ending the holder, which prints "request
// let through". This program sends REQUEST once the holder holds, waits for
// the holder and prints how it ended: "signal N" or "status N" on POSIX,
// "status 0xXXXXXXXX" on Windows, where a holder still running after two
// minutes is ended instead, with "still running". REQUEST is
//   POSIX: the number of a signal, sent by kill();
//   Windows: "console:EVENT", the event sent to the holder's process group
//   by GenerateConsoleCtrlEvent (EVENT: ctrl-c or ctrl-break), or
//   "thread:EVENT", the event delivered as the system delivers each of
//   them: a thread of the holder's started at CtrlRoutine (EVENT: ctrl-c,
//   ctrl-break, close, logoff or shutdown);
// or "none" on both. Exits with 0 once the holder has ended, with 3 when
// the request could not be sent (saying why on standard error), with 4 for
// a holder still running, with 2 for a usage error.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#endif

#include "sys/signals.h"

namespace {

constexpr int k_usage = 2;
constexpr int k_not_sent = 3;

int usage() {
  std::fputs("usage: hold_end_requests REQUEST\n", stderr);
  return k_usage;
}

#ifndef _WIN32

void say(const char *text) {
  static_cast<void>(::write(STDOUT_FILENO, text, std::strlen(text)));
}

// The holder: `waits` says whether a request is coming; `ready` is the
// pipe to write to once it holds.
[[noreturn]] void hold(bool waits, int ready) {
  // The requests take their default action, as from a terminal, but for
  // the core dump of SIGQUIT.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    ::signal(signal, SIG_DFL);
  }
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  {
    const ordel::sys::DeferredEndRequests held;
    say("held\n");
    static_cast<void>(::write(ready, "", 1));
    if (waits) {
      while (!held.pending()) {
        const timespec a_while{0, 1000000};
        ::nanosleep(&a_while, nullptr);
      }
      say("request pending\n");
    }
  }
  say("went on\n");
  ::_exit(0);
}

int deliver(const std::string &request) {
  const int signal = request == "none" ? 0 : std::atoi(request.c_str());
  if (request != "none" && signal <= 0) {
    return usage();
  }
  int ready[2];
  if (::pipe(ready) != 0) {
    std::perror("pipe");
    return k_not_sent;
  }
  const pid_t holder = ::fork();
  if (holder < 0) {
    std::perror("fork");
    return k_not_sent;
  }
  if (holder == 0) {
    ::close(ready[0]);
    hold(signal != 0, ready[1]);
  }
  ::close(ready[1]);
  char byte = 0;
  const bool holds = ::read(ready[0], &byte, 1) == 1;
  if (holds && signal != 0 && ::kill(holder, signal) != 0) {
    std::perror("kill");
  }
  int status = 0;
  while (::waitpid(holder, &status, 0) < 0 && errno == EINTR) {
  }
  std::printf(WIFSIGNALED(status) ? "signal %d\n" : "status %d\n",
              WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
  return 0;
}

#else

void say(HANDLE to, const std::string &text) {
  DWORD written = 0;
  ::WriteFile(to, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Runs after the hold's own handler, which was registered after it: only
// for a request that the hold let through, which this says and keeps from
// ending the program, so that no outcome can hide it.
BOOL WINAPI let_through(DWORD) {
  say(::GetStdHandle(STD_OUTPUT_HANDLE), "request let through\n");
  return TRUE;
}

// The holder: `waits` says whether a request is coming; `ready` is the
// event to set once it holds.
int hold(bool waits, HANDLE ready) {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  // A new process group starts with Ctrl+C ignored; a program started from
  // a console has it on.
  ::SetConsoleCtrlHandler(nullptr, FALSE);
  ::SetConsoleCtrlHandler(let_through, TRUE);
  {
    const ordel::sys::DeferredEndRequests held;
    say(out, "held\n");
    ::SetEvent(ready);
    if (waits) {
      while (!held.pending()) {
        ::Sleep(1);
      }
      say(out, "request pending\n");
    }
  }
  say(out, "went on\n");
  return 0;
}

// The event that REQUEST names and how it goes; false for no such request.
bool parse(const std::string &request, bool &by_console, DWORD &event) {
  const std::size_t colon = request.find(':');
  const std::string route = request.substr(0, colon);
  const std::string name = colon == std::string::npos ? "" : request.substr(colon + 1);
  by_console = route == "console";
  const struct {
    const char *name;
    DWORD event;
    bool from_console; // whether GenerateConsoleCtrlEvent() sends it
  } events[] = {{"ctrl-c", CTRL_C_EVENT, true},
                {"ctrl-break", CTRL_BREAK_EVENT, true},
                {"close", CTRL_CLOSE_EVENT, false},
                {"logoff", CTRL_LOGOFF_EVENT, false},
                {"shutdown", CTRL_SHUTDOWN_EVENT, false}};
  for (const auto &known : events) {
    if (name == known.name && (route == "thread" || (by_console && known.from_console))) {
      event = known.event;
      return true;
    }
  }
  return false;
}

int not_sent(const char *what, HANDLE holder) {
  std::fprintf(stderr, "%s: error %lu\n", what, ::GetLastError());
  ::TerminateProcess(holder, 1);
  ::WaitForSingleObject(holder, INFINITE);
  return k_not_sent;
}

int deliver(const std::string &request) {
  bool by_console = false;
  DWORD event = 0;
  const bool none = request == "none";
  if (!none && !parse(request, by_console, event)) {
    return usage();
  }
  // Taken before the console changes, which gives new standard handles.
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  for (const HANDLE handle : {out, err}) {
    ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  ::FreeConsole();
  if (!::AllocConsole()) {
    std::fprintf(stderr, "AllocConsole: error %lu\n", ::GetLastError());
    return k_not_sent;
  }
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  const HANDLE ready = ::CreateEventW(&inheritable, TRUE, FALSE, nullptr);
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\" hold " + (none ? L"0 " : L"1 ") +
                      std::to_wstring(reinterpret_cast<ULONG_PTR>(ready));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION holder{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP,
                        nullptr, nullptr, &startup, &holder)) {
    std::fprintf(stderr, "CreateProcessW: error %lu\n", ::GetLastError());
    return k_not_sent;
  }
  const HANDLE either[] = {ready, holder.hProcess};
  const bool holds = ::WaitForMultipleObjects(2, either, FALSE, INFINITE) == WAIT_OBJECT_0;
  if (holds && !none) {
    if (by_console) {
      if (!::GenerateConsoleCtrlEvent(event, holder.dwProcessId)) {
        return not_sent("GenerateConsoleCtrlEvent", holder.hProcess);
      }
    } else {
      FARPROC routine = nullptr;
      for (const wchar_t *library : {L"kernel32.dll", L"kernelbase.dll"}) {
        if (routine == nullptr) {
          routine = ::GetProcAddress(::GetModuleHandleW(library), "CtrlRoutine");
        }
      }
      if (routine == nullptr) {
        return not_sent("GetProcAddress(CtrlRoutine)", holder.hProcess);
      }
      // The event is the routine's argument.
      // NOLINTNEXTLINE(performance-no-int-to-ptr)
      void *const argument = reinterpret_cast<void *>(static_cast<ULONG_PTR>(event));
      const HANDLE thread = ::CreateRemoteThread(
          holder.hProcess, nullptr, 0,
          reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void (*)()>(routine)), argument,
          0, nullptr);
      if (thread == nullptr) {
        return not_sent("CreateRemoteThread", holder.hProcess);
      }
      ::CloseHandle(thread);
    }
  }
  // A holder that never ends is ended, so that the fault shows as such.
  constexpr DWORD k_hang_limit_ms = 120000;
  constexpr int k_still_running = 4;
  if (::WaitForSingleObject(holder.hProcess, k_hang_limit_ms) == WAIT_TIMEOUT) {
    say(out, "still running\n");
    ::TerminateProcess(holder.hProcess, 1);
    return k_still_running;
  }
  DWORD code = 0;
  ::GetExitCodeProcess(holder.hProcess, &code);
  char text[32];
  std::snprintf(text, sizeof text, "status 0x%08lX\n", code);
  say(out, text);
  return 0;
}

#endif

} // namespace

int main(int argc, char **argv) {
#ifdef _WIN32
  if (argc == 4 && std::strcmp(argv[1], "hold") == 0) {
    // The value of a handle that the holder inherited.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    auto *const ready = reinterpret_cast<HANDLE>(std::strtoull(argv[3], nullptr, 10));
    return hold(std::strcmp(argv[2], "1") == 0, ready);
  }
#endif
  if (argc != 2) {
    return usage();
  }
  return deliver(argv[1]);
}
