// POSIX only: writing to standard error.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console.h"

namespace velmora_web {

namespace {

int write_all(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

} // namespace

void print_to_stderr(std::string_view text) {
  // A write to a closed pipe must fail with an error, not kill the program.
  ::signal(SIGPIPE, SIG_IGN);
  const int error = write_all(text);
  if (error == 0 || error == EBADF) {
    return;
  }
  write_all("failed printing to stderr: " + std::string(std::strerror(error)) + " (os error " +
            std::to_string(error) + ")\n");
  std::exit(101);
}

} // namespace velmora_web
