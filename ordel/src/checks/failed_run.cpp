/*
 * Builds a failure message from the command's program and arguments, and adds the tool's standard
 * error only if text remains after trimming.
 */
#include "checks/failed_run.h"

#include "util/utf8.h"
#include "util/whitespace.h"

namespace ordel {

std::string failed_run_message(const sys::Command &command, std::string_view err) {
  std::string message = command.program;
  for (const std::string &arg : command.args) {
    message += ' ';
    message += arg;
  }
  message += " failed";
  const std::string complaint = to_utf8_lossy(err);
  // The view points into `complaint`, so that string must outlive it.
  if (const std::string_view text = trim_end(complaint); !text.empty()) {
    message += ": ";
    message += text;
  }
  return message;
}

} // namespace ordel
