/*
 * Words the two ways a child process can fail as a TaskError: start_failed() passes on the
 * system's error text, exit_failed() composes a message from the command and its output.
 */
#include "child_failure.h"

#include "util/join.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace ordel {

TaskError start_failed(const sys::SysError &error, std::string_view context) {
  return TaskError{std::string(context) + error.text};
}

TaskError exit_failed(std::string_view name, std::span<const std::string> args,
                      std::string_view err) {
  std::string message(name);
  if (!args.empty()) {
    message += ' ';
    message += join(args, " ");
  }
  message += " failed";
  const std::string complaint = to_utf8_lossy(err);
  // Blank output adds nothing, so the message then ends in "failed".
  if (const std::string_view text = trim_end(complaint); !text.empty()) {
    message += ": ";
    message += text;
  }
  return TaskError{std::move(message)};
}

} // namespace ordel
