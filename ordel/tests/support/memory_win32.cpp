// Windows only: the peak working set from the process memory counters.
#include <windows.h>

#include <psapi.h>

#include "support/memory.h"

namespace ordel::test {

std::size_t peak_resident_bytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) {
    return 0;
  }
  return counters.PeakWorkingSetSize;
}

} // namespace ordel::test
