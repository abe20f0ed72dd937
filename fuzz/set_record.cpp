// Any bytes against the record reader, which reads a file that anyone may
// have written into `target`: it never fails but by giving nothing, and
// what it reads it writes back byte for byte.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "check.h"
#include "release/set_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace ordel;
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  const std::optional<SetRecord> record = read_record(input);
  if (record) {
    fuzz::require(record_text(*record) == input, "a record reads back as written");
  }
  return 0;
}
