// The package directory for code under test that asks for one.
#include "runner.h"

namespace ordel {

std::string_view package_dir() {
  return "/nonexistent/test-workspace/ordel";
}

} // namespace ordel
