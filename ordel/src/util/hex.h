// Hexadecimal digits.
#pragma once

#include <string_view>

namespace ordel {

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
  return "0123456789abcdef"[value & 0xfU];
}

} // namespace ordel
