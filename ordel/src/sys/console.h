// The program's own standard output and standard error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sys/sys_error.h"

namespace ordel::sys {

enum class Stream { out, err };

// Readies the process before anything else runs: a standard stream that is
// not open is pointed at the null device (so no file opened later takes its
// place, and text written to it is dropped), and a write to a closed pipe
// fails with an error instead of killing the process.
void prepare_standard_streams();

// The command-line arguments, program name first, in UTF-8. An argument
// that is not valid Unicode is given with U+FFFD replacements, and the
// position of the first such argument is kept in `first_invalid`.
struct Arguments {
  std::vector<std::string> list;
  std::optional<std::size_t> first_invalid;
};
Arguments command_line(int argc, char **argv);

// Writes `text` in one piece, unbuffered. Text for a stream that is not open
// is dropped silently. Any other failure ends the process with status 101
// after attempting "failed printing to {stdout|stderr}: {error}" on stderr.
void print(Stream stream, std::string_view text);

} // namespace ordel::sys
