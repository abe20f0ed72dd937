// Standard error for the native stub. The platform's implementation sits in
// console_posix.cpp or console_win32.cpp.
#pragma once

#include <string_view>

namespace velmora_web {

// Writes `text` to standard error in one piece. Text for a standard error
// that is not open is dropped. Any other failure ends the process with
// status 101 after attempting "failed printing to stderr: {error}".
void print_to_stderr(std::string_view text);

} // namespace velmora_web
