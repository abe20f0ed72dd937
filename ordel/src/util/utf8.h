// UTF-8 validation and lossy decoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ordel {

bool is_valid_utf8(std::string_view bytes);

// The offset of the first byte at which `bytes` stops being well-formed
// UTF-8: a byte that cannot begin a sequence, or the first byte that cannot
// continue the sequence before it (bytes.size() when the input ends inside
// it). Nothing when all of it is valid.
std::optional<std::size_t> utf8_error_offset(std::string_view bytes);

// The bytes with every maximal invalid subsequence replaced by one U+FFFD,
// as is usual Unicode practice. Valid input comes back unchanged.
std::string to_utf8_lossy(std::string_view bytes);

// Appends the UTF-8 encoding of `code_point` (at most U+10FFFF; surrogates
// are the caller's to keep out) to `out`.
inline void append_utf8(std::string &out, std::uint32_t code_point) {
  const auto byte = [](std::uint32_t value) { return static_cast<char>(value); };
  if (code_point < 0x80) {
    out += byte(code_point);
  } else if (code_point < 0x800) {
    out += byte(0xC0 | (code_point >> 6));
    out += byte(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += byte(0xE0 | (code_point >> 12));
    out += byte(0x80 | ((code_point >> 6) & 0x3F));
    out += byte(0x80 | (code_point & 0x3F));
  } else {
    out += byte(0xF0 | (code_point >> 18));
    out += byte(0x80 | ((code_point >> 12) & 0x3F));
    out += byte(0x80 | ((code_point >> 6) & 0x3F));
    out += byte(0x80 | (code_point & 0x3F));
  }
}

} // namespace ordel
