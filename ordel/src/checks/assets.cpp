#include "checks/assets.h"

namespace ordel {

TaskResult<> assets() {
  return TaskError{"assets: not built yet"};
}

} // namespace ordel
