#include "release/version.h"

namespace ordel {

TaskResult<> version_command(std::span<const std::string>) {
  return TaskError{"version: not built yet"};
}

} // namespace ordel
