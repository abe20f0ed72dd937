// POSIX only: the peak resident set size from getrusage.
#include <sys/resource.h>

#include "support/memory.h"

namespace ordel::test {

std::size_t peak_resident_bytes() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  // Linux counts in kibibytes.
  return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

} // namespace ordel::test
