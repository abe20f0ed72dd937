/*
 * Checks UTF-8 validation, lossy decoding, error offsets and encoding against byte strings written
 * out by hand. The decoding cases run through the validator and the decoder together, and the
 * decoder's output is validated in turn. The encoder is checked one code point at a time and then
 * on the joined result.
 */
#include "util/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace ordel {
namespace {

struct Utf8Case {
  std::string bytes;
  bool valid;
  std::string lossy;
};

const std::string k_fffd = "\xEF\xBF\xBD";

TEST(Utf8, ValidationAndLossyDecodingAgree) {
  // A valid text comes back unchanged. After ED the byte A0 is not allowed, so ED A0 80 has no
  // usable prefix and gives three replacements, while F0 9F 8E is a good start cut short and gives
  // one. A literal is split where the next character would read as another hex digit, as between
  // \xFF and b.
  const std::vector<Utf8Case> cases = {
      {"", true, ""},
      {"plain ascii", true, "plain ascii"},
      {"\xC3\xA9t\xC3\xA9 \xE2\x80\xA6 \xF0\x9F\x8E\xB5", true,
       "\xC3\xA9t\xC3\xA9 \xE2\x80\xA6 \xF0\x9F\x8E\xB5"},
      {"\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"}, // U+10FFFF
      {"a\xFF"
       "b",
       false, "a" + k_fffd + "b"},
      {"\x80", false, k_fffd},              // lone continuation
      {"\xC0\xAF", false, k_fffd + k_fffd}, // overlong lead
      {"\xE0\x80\x80", false, k_fffd + k_fffd + k_fffd},
      {"\xED\xA0\x80", false, k_fffd + k_fffd + k_fffd}, // surrogate
      {"\xF4\x90\x80\x80", false, k_fffd + k_fffd + k_fffd + k_fffd},
      {"\xF0\x9F\x8E", false, k_fffd},        // truncated at the end
      {"\xF0\x9F\x8Ex", false, k_fffd + "x"}, // one U+FFFD per maximal part
      {"\xE2\x80"
       "\xE2\x80\xA6",
       false, k_fffd + "\xE2\x80\xA6"},
  };
  for (const Utf8Case &c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
    EXPECT_EQ(to_utf8_lossy(c.bytes), c.lossy) << c.bytes;
    EXPECT_TRUE(is_valid_utf8(to_utf8_lossy(c.bytes)));
  }
}

// The offset is that of the breaking byte, not of the sequence's lead: in a E2 28 it is 2, though
// the lead is at 1. A text that ends inside a sequence gives its own size, as 4 for x F0 9F 8E.
TEST(Utf8, ErrorOffsetPointsAtTheFirstByteThatBreaksTheText) {
  const std::vector<std::pair<std::string, std::optional<std::size_t>>> cases = {
      {"", std::nullopt},   {"caf\xC3\xA9", std::nullopt}, {"a\xFF", 1}, // cannot begin a sequence
      {"ab\x80", 2},                                                     // a lone continuation
      {"a\xE2\x28", 2},     // cannot continue the sequence
      {"\xED\xA0\x80", 1},  // a surrogate
      {"x\xF0\x9F\x8E", 4}, // ends inside the sequence
      {"\xC3\xA9\xC3", 3},
  };
  for (const auto &[bytes, offset] : cases) {
    EXPECT_EQ(utf8_error_offset(bytes), offset) << bytes;
  }
}

// Each length of encoding at both of its ends.
TEST(Utf8, AppendEncodesEachCodePointAtItsLength) {
  const std::vector<std::pair<std::uint32_t, std::string>> cases = {
      {0x00, std::string(1, '\0')},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFD, k_fffd},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  std::string all = "a";
  for (const auto &[code_point, bytes] : cases) {
    // append_utf8 adds to what is there, so each encoding needs a fresh string to be compared
    // alone.
    std::string out;
    append_utf8(out, code_point);
    EXPECT_EQ(out, bytes) << code_point;
    append_utf8(all, code_point);
  }
  EXPECT_TRUE(is_valid_utf8(all));
}

} // namespace
} // namespace ordel
