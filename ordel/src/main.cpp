// The entry point of ordel: dispatches one command word and turns its result
// into the exit status.
#include <array>
#include <span>
#include <string>
#include <vector>

#include "checks/assets.h"
#include "checks/layers.h"
#include "checks/wasm.h"
#include "ci.h"
#include "release/ico.h"
#include "release/version.h"
#include "runner.h"
#include "sys/console.h"

namespace ordel {

namespace {

#ifndef ORDEL_PACKAGE_DIR
#error "ORDEL_PACKAGE_DIR must name the task runner's package directory"
#endif

using Args = std::span<const std::string>;

TaskResult<> parity(const std::string &root) {
  constexpr std::array<std::string_view, 8> args{"run", "-q",     "-p",      "velmora-cli",
                                                 "--",  "parity", "--write", "docs/parity.md"};
  return run_cargo(root, args);
}

template <TaskResult<> (*command)(const std::string &)>
TaskResult<> without_args(const std::string &root, Args) {
  return command(root);
}

TaskResult<> ico_command(const std::string &, Args args) {
  return ico(args);
}

struct CommandRow {
  std::string_view word;
  TaskResult<> (*run)(const std::string &root, Args args_after_word);
};

constexpr std::array<CommandRow, 7> k_commands{{
    {"ci", without_args<ci>},
    {"layers", without_args<layers>},
    {"assets", without_args<assets>},
    {"parity", without_args<parity>},
    {"wasm", without_args<wasm>},
    {"version", version_command},
    {"ico", ico_command},
}};

TaskResult<> dispatch(Args args) {
  if (!args.empty()) {
    for (const CommandRow &row : k_commands) {
      if (args.front() == row.word) {
        // The parent of the package directory this program was built for.
        return row.run(workspace_root(ORDEL_PACKAGE_DIR), args.subspan(1));
      }
    }
  }
  return TaskError{"usage: cargo ordel <ci|layers|assets|parity|wasm|version>"};
}

} // namespace

} // namespace ordel

int main(int argc, char **argv) {
  using namespace ordel;
  sys::prepare_standard_streams();
  const sys::Arguments arguments = sys::command_line(argc, argv);
  std::span<const std::string> args(arguments.list);
  if (!args.empty()) {
    args = args.subspan(1);
  }
  TaskResult<> result = {};
  if (arguments.first_invalid) {
    result =
        TaskError{"argument is not valid Unicode: " + arguments.list[*arguments.first_invalid]};
  } else {
    result = dispatch(args);
  }
  if (result) {
    return 0;
  }
  sys::print(sys::Stream::err, "ordel: " + result.error().message + "\n");
  return 1;
}
