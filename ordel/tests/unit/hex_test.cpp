/*
 * Checks that the digit table and the reading of a single hex digit are inverse to each other, and
 * that a 64-bit value prints in lower case with its leading zeros.
 */
#include "util/hex.h"

#include <gtest/gtest.h>

#include <cctype>

namespace ordel {
namespace {

TEST(Hex, EachDigitReadsAsItsValue) {
  ASSERT_EQ(k_hex_digits.size(), 16u);
  for (int value = 0; value < 16; ++value) {
    const char digit = k_hex_digits[static_cast<std::size_t>(value)];
    EXPECT_EQ(hex_value(digit), value) << digit;
    EXPECT_EQ(hex_value(static_cast<char>(std::toupper(digit))), value) << digit;
  }
  // These include the ASCII neighbours of the three digit ranges: `/` and `:` around 0 to 9, `@`
  // and `G` around A to F, the backquote and `g` around a to f. A range check that is off by one
  // fails here.
  for (const char other : {'g', 'G', 'x', ' ', '/', ':', '@', '`', '\0'}) {
    EXPECT_EQ(hex_value(other), -1) << other;
  }
}

TEST(Hex, SixtyFourBitsAreSixteenDigitsMostSignificantFirst) {
  EXPECT_EQ(hex_u64(0), "0000000000000000");
  EXPECT_EQ(hex_u64(0x0123456789ABCDEFU), "0123456789abcdef");
  EXPECT_EQ(hex_u64(0xF00000000000000AU), "f00000000000000a");
  EXPECT_EQ(hex_u64(~std::uint64_t{0}), "ffffffffffffffff");
}

} // namespace
} // namespace ordel
