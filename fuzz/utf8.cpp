// Bytes against the UTF-8 helpers: validation agrees with a decoder written
// from the bit patterns of the encoding, the error offset and lossy decoding
// agree on where the first fault lies, and lossy decoding gives valid UTF-8
// that keeps valid text unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "check.h"
#include "util/utf8.h"

namespace ordel::fuzz {
namespace {

// Decodes each sequence by its lead byte's bit pattern, then refuses
// overlong forms, surrogates and code points above U+10FFFF. The offset of
// the first sequence refused; nothing when all decode.
std::optional<std::size_t> first_fault(std::string_view bytes) {
  constexpr std::uint32_t k_smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    std::size_t length = 0;
    std::uint32_t code_point = 0;
    if (lead < 0x80) {
      length = 1;
      code_point = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code_point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code_point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code_point = lead & 0x07;
    } else {
      return pos;
    }
    if (bytes.size() - pos < length) {
      return pos;
    }
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(bytes[pos + i]);
      if ((next & 0xC0) != 0x80) {
        return pos;
      }
      code_point = (code_point << 6) | (next & 0x3F);
    }
    if (code_point < k_smallest[length] || code_point > 0x10FFFF ||
        (code_point >= 0xD800 && code_point <= 0xDFFF)) {
      return pos;
    }
    pos += length;
  }
  return std::nullopt;
}

} // namespace
} // namespace ordel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace ordel;
  using fuzz::require;
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  const bool valid = is_valid_utf8(bytes);
  const std::optional<std::size_t> fault = fuzz::first_fault(bytes);
  require(valid == !fault, "validation agrees with decoding");
  const std::string lossy = to_utf8_lossy(bytes);
  require(is_valid_utf8(lossy), "lossy decoding gives valid UTF-8");
  require(valid == (lossy == bytes), "valid text, and only valid text, comes back unchanged");
  require(to_utf8_lossy(lossy) == lossy, "lossy decoding is idempotent");
  const std::optional<std::size_t> offset = utf8_error_offset(bytes);
  require(offset.has_value() == !valid, "an error offset exactly for invalid text");
  if (fault) {
    // The sequence at the fault, up to the error offset (at least its first
    // byte), is what lossy decoding replaces by one U+FFFD.
    require(*fault <= *offset && *offset <= std::min(*fault + 3, bytes.size()),
            "the error offset lies in the faulty sequence");
    const std::size_t resume = std::max(*offset, *fault + 1);
    require(lossy == std::string(bytes.substr(0, *fault)) + "\xEF\xBF\xBD" +
                         to_utf8_lossy(bytes.substr(resume)),
            "one replacement for the faulty sequence, up to the error offset");
  }
  return 0;
}
