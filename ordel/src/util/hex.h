// Hexadecimal digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ordel {

// The hexadecimal digits in lower case, each at its value.
inline constexpr std::string_view k_hex_digits = "0123456789abcdef";

// The value of the hexadecimal digit `c` (either case), or -1.
constexpr int hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// Whether every character of `text` is a hexadecimal digit.
constexpr bool is_hex(std::string_view text) {
  for (const char c : text) {
    if (hex_value(c) < 0) {
      return false;
    }
  }
  return true;
}

// The lower-case hexadecimal digit of `value`, which is below 16.
constexpr char hex_digit(unsigned value) {
  return k_hex_digits[value & 0xfU];
}

// How many digits hex_u64() gives.
inline constexpr std::size_t k_hex_u64_size = 16;

// `value` as 16 hexadecimal digits in lower case, the most significant
// first.
inline std::string hex_u64(std::uint64_t value) {
  std::string digits(k_hex_u64_size, '0');
  for (std::size_t i = digits.size(); i-- > 0; value >>= 4U) {
    digits[i] = hex_digit(static_cast<unsigned>(value));
  }
  return digits;
}

} // namespace ordel
