#include "release/ico.h"

namespace ordel {

TaskResult<> ico(std::span<const std::string>) {
  return TaskError{"ico: not built yet"};
}

} // namespace ordel
