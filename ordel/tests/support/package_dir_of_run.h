// Forced into main.cpp for the test build of ordel (ordel_e2e): there the
// package directory is the value of ORDEL_E2E_PACKAGE_DIR at each run, not
// a path fixed at build time, so that every end-to-end case can have a
// workspace of its own and the cases can run side by side. The shipped
// program's package directory stays fixed when it is built.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "sys/console.h"
#include "sys/env.h"

namespace ordel::test {

inline std::string package_dir_of_run() {
  std::optional<std::string> dir = sys::unicode_env("ORDEL_E2E_PACKAGE_DIR");
  if (!dir) {
    // Only the test fixture runs this build, and it always sets the
    // variable: a run without it is a fault of the tests.
    sys::print(sys::Stream::err, "ordel (test build): ORDEL_E2E_PACKAGE_DIR is not set\n");
    std::abort();
  }
  return std::move(*dir);
}

} // namespace ordel::test
