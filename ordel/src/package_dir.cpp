// The package directory this executable was built for.
#include "runner.h"

#ifndef ORDEL_PACKAGE_DIR
#error "ORDEL_PACKAGE_DIR must name the task runner's package directory"
#endif

namespace ordel {

std::string_view package_dir() {
  return ORDEL_PACKAGE_DIR;
}

} // namespace ordel
