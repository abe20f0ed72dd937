// The entry point of ordel: dispatches one command word and turns its result
// into the exit status.
#include <array>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "cargo.h"
#include "checks/assets.h"
#include "checks/layers.h"
#include "checks/wasm.h"
#include "ci.h"
#include "release/ico.h"
#include "release/version.h"
#include "sys/console.h"
#include "workspace.h"

namespace ordel {

namespace {

#ifndef ORDEL_PACKAGE_DIR
#error "ORDEL_PACKAGE_DIR must name the task runner's package directory"
#endif

using Args = std::span<const std::string>;

// The arguments after "--" are for velmora-cli, not for cargo.
TaskResult<> parity(const std::string &root) {
  constexpr auto args = std::to_array<std::string_view>(
      {"run", "-q", "-p", "velmora-cli", "--", "parity", "--write", "docs/parity.md"});
  return run_cargo(root, args);
}

// Adapts a command that takes only the root to the signature of CommandRow::run. The command is a
// template argument, so each instance is a plain function whose address fits in the constant
// table. Arguments after the word are not passed on.
template <TaskResult<> (*command)(const std::string &)>
TaskResult<> without_args(const std::string &root, Args) {
  return command(root);
}

// Drops the root, which ico() does not take.
TaskResult<> ico_command(const std::string &, Args args) {
  return ico(args);
}

struct CommandRow {
  std::string_view word;
  TaskResult<> (*run)(const std::string &root, Args args_after_word);
  // When false, the word is still dispatched but usage() leaves it out, as for "ico".
  bool named_in_usage;
};

constexpr auto k_commands = std::to_array<CommandRow>({
    {"ci", without_args<ci>, true},
    {"layers", without_args<layers>, true},
    {"assets", without_args<assets>, true},
    {"parity", without_args<parity>, true},
    {"wasm", without_args<wasm>, true},
    {"version", version_command, true},
    {"ico", ico_command, false},
});

// "usage: cargo ordel <{words}>", the words named in the usage text joined
// by "|".
std::string usage() {
  std::string text = "usage: cargo ordel <";
  // Empty before the first word and "|" after it, so the text begins "<ci|layers|" with no leading
  // bar.
  std::string_view separator;
  for (const CommandRow &row : k_commands) {
    if (row.named_in_usage) {
      text.append(separator).append(row.word);
      separator = "|";
    }
  }
  return text + ">";
}

TaskResult<> dispatch(Args args) {
  if (!args.empty()) {
    for (const CommandRow &row : k_commands) {
      if (args.front() == row.word) {
        // The parent of the package directory this program was built for.
        const std::string root = workspace_root(ORDEL_PACKAGE_DIR);
        // Runs for each known word before its command, whose work depends on this root; an unknown
        // word gets the usage text without this check.
        if (TaskResult<> own = check_current_workspace(root); !own) {
          return own;
        }
        return row.run(root, args.subspan(1));
      }
    }
  }
  // Reached with no command word or with one that matches no row.
  return TaskError{usage()};
}

// Running out of memory anywhere ends the run as any other failure does.
TaskResult<> dispatch_within_memory(Args args) {
  // Commands return their failures as values, but a failed allocation arrives as an exception.
  // Turning it into a TaskError lets main() print it and return 1 as for other failures.
  try {
    return dispatch(args);
  } catch (const std::bad_alloc &) {
    return TaskError{"out of memory"};
  }
}

} // namespace

} // namespace ordel

int main(int argc, char **argv) {
  using namespace ordel;
  sys::prepare_standard_streams();
  const sys::Arguments arguments = sys::command_line(argc, argv);
  std::span<const std::string> args(arguments.list);
  // Skips the program name. The list can be empty, and subspan(1) of an empty span is undefined.
  if (!args.empty()) {
    args = args.subspan(1);
  }
  TaskResult<> result = {};
  // Tested before dispatch, so no command runs with such an argument. The index counts from the
  // start of the full list, program name included, and therefore must not be used on `args`.
  if (arguments.first_invalid) {
    result =
        TaskError{"argument is not valid Unicode: " + arguments.list[*arguments.first_invalid]};
  } else {
    result = dispatch_within_memory(args);
  }
  if (result) {
    return 0;
  }
  sys::print(sys::Stream::err, "ordel: " + result.error().message + "\n");
  return 1;
}
