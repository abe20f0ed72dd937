// Any bytes against the journal reader, which reads a file that anyone may
// have written into `target`: it never fails but by giving nothing, and
// what it reads it writes back byte for byte.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "check.h"
#include "release/manifest_journal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace ordel;
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  const std::optional<Journal> journal = read_journal(input);
  if (journal) {
    fuzz::require(journal_text(*journal) == input, "a journal reads back as written");
  }
  return 0;
}
