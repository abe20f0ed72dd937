#include "checks/layers.h"

namespace ordel {

TaskResult<> layers() {
  return TaskError{"layers: not built yet"};
}

} // namespace ordel
