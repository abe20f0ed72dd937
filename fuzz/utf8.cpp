// Bytes against the UTF-8 helpers: validation agrees with a decoder written
// from the bit patterns of the encoding, and lossy decoding gives valid
// UTF-8 that keeps valid text unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "util/utf8.h"

namespace ordel::fuzz {
namespace {

// Decodes each sequence by its lead byte's bit pattern, then refuses
// overlong forms, surrogates and code points above U+10FFFF.
bool decodes(std::string_view bytes) {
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
      return false;
    }
    if (bytes.size() - pos < length) {
      return false;
    }
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(bytes[pos + i]);
      if ((next & 0xC0) != 0x80) {
        return false;
      }
      code_point = (code_point << 6) | (next & 0x3F);
    }
    if (code_point < k_smallest[length] || code_point > 0x10FFFF ||
        (code_point >= 0xD800 && code_point <= 0xDFFF)) {
      return false;
    }
    pos += length;
  }
  return true;
}

} // namespace
} // namespace ordel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace ordel;
  using fuzz::require;
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  const bool valid = is_valid_utf8(bytes);
  require(valid == fuzz::decodes(bytes), "validation agrees with decoding");
  const std::string lossy = to_utf8_lossy(bytes);
  require(is_valid_utf8(lossy), "lossy decoding gives valid UTF-8");
  require(valid == (lossy == bytes), "valid text, and only valid text, comes back unchanged");
  require(valid || lossy.find("\xEF\xBF\xBD") != std::string::npos,
          "invalid text gets a replacement character");
  require(lossy.size() <= 3 * bytes.size(), "at most one replacement per byte");
  require(to_utf8_lossy(lossy) == lossy, "lossy decoding is idempotent");
  return 0;
}
