// POSIX only: the standard descriptors and the command line.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "sys/console.h"
#include "sys/posix_io.h"
#include "util/utf8.h"

namespace ordel::sys {

void prepare_standard_streams() {
  for (int fd = 0; fd < 3; ++fd) {
    if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      // open() takes the lowest free number, which is this one.
      if (::open("/dev/null", O_RDWR) != fd) {
        std::_Exit(101);
      }
    }
  }
  ::signal(SIGPIPE, SIG_IGN);
  // An ignored SIGCHLD, inherited from the parent, would make waiting for a
  // child fail.
  ::signal(SIGCHLD, SIG_DFL);
}

Arguments command_line(int argc, char **argv) {
  Arguments arguments;
  arguments.list.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (!arguments.first_invalid && !is_valid_utf8(arg)) {
      arguments.first_invalid = arguments.list.size();
    }
    arguments.list.push_back(to_utf8_lossy(arg));
  }
  return arguments;
}

void print(Stream stream, std::string_view text) {
  const int fd = stream == Stream::out ? STDOUT_FILENO : STDERR_FILENO;
  const int error = write_all(fd, text);
  if (error == 0 || error == EBADF) {
    return;
  }
  std::string report = "failed printing to ";
  report += stream == Stream::out ? "stdout" : "stderr";
  report += ": ";
  report += os_error(error).text;
  report += '\n';
  write_all(STDERR_FILENO, report);
  std::exit(101);
}

} // namespace ordel::sys
