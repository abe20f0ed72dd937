// Metadata text against the layer check's result: the violation lines or the
// reader's fault, never a crash, a leak or undefined behaviour, however deep
// the nesting. A document is judged the same with whitespace after it and
// refused with anything else after it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "checks/layers.h"
#include "util/utf8.h"

namespace ordel::fuzz {
namespace {

bool is_number(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "{what} at line {} column {}".
bool describes_a_fault(std::string_view message) {
  const std::size_t at = message.rfind(" at line ");
  if (at == std::string_view::npos || at == 0) {
    return false;
  }
  const std::string_view place = message.substr(at + 9);
  const std::size_t column = place.find(" column ");
  return column != std::string_view::npos && is_number(place.substr(0, column)) &&
         is_number(place.substr(column + 8));
}

bool is_violation(std::string_view line) {
  return line.ends_with(": not registered in ordel LAYERS") ||
         line.find(" depends on UI crate ") != std::string_view::npos ||
         line.find(" is standalone but depends on ") != std::string_view::npos ||
         line.find(" depends upward on ") != std::string_view::npos;
}

} // namespace
} // namespace ordel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace ordel;
  using fuzz::require;
  const std::string_view json(reinterpret_cast<const char *>(data), size);
  const auto violations = layer_violations(json);
  if (!violations) {
    require(fuzz::describes_a_fault(violations.error().message),
            "a fault is described with its line and column");
    return 0;
  }
  for (const std::string &line : *violations) {
    require(is_valid_utf8(line), "violation lines are text");
    require(fuzz::is_violation(line), "violation lines follow the templates");
  }
  const auto padded = layer_violations(std::string(json) + " \t\r\n");
  require(padded && *padded == *violations, "whitespace after the document changes nothing");
  const auto trailing = layer_violations(std::string(json) + "x");
  require(!trailing && trailing.error().message.starts_with("trailing characters at line "),
          "anything else after the document is refused");
  return 0;
}
