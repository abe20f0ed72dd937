// POSIX only: the peak resident set size from getrusage.
#include <sys/resource.h>

#include "support/memory.h"

namespace ordel::test {

std::size_t peak_resident_bytes() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto peak = static_cast<std::size_t>(usage.ru_maxrss);
  // macOS counts in bytes, Linux and the BSDs in kibibytes.
#ifdef __APPLE__
  return peak;
#else
  return peak * 1024;
#endif
}

} // namespace ordel::test
