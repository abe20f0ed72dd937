#include "util/whitespace.h"

#include <array>

namespace ordel {

namespace {

// The UTF-8 encodings of every character with the White_Space property.
constexpr auto k_white_space = std::to_array<std::string_view>({
    "\x09",         "\x0A",         "\x0B",         "\x0C",         "\x0D",
    "\x20",         "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80",
    "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
    "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
});

bool is_ascii_white_space(unsigned char c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

// The byte length of the White_Space character that starts the text, or 0.
std::size_t leading_white_space(std::string_view text) {
  // An ASCII byte decides at once: most text needs no look at the table.
  if (!text.empty() && static_cast<unsigned char>(text.front()) < 0x80) {
    return is_ascii_white_space(static_cast<unsigned char>(text.front())) ? 1 : 0;
  }
  for (const std::string_view space : k_white_space) {
    if (text.starts_with(space)) {
      return space.size();
    }
  }
  return 0;
}

// The byte length of the White_Space character that ends the text, or 0.
// A matching suffix begins with a lead byte, so in UTF-8 text it is a whole
// character.
std::size_t trailing_white_space(std::string_view text) {
  for (const std::string_view space : k_white_space) {
    if (text.ends_with(space)) {
      return space.size();
    }
  }
  return 0;
}

} // namespace

std::string_view trim_start(std::string_view text) {
  while (const std::size_t n = leading_white_space(text)) {
    text.remove_prefix(n);
  }
  return text;
}

std::string_view trim_end(std::string_view text) {
  while (const std::size_t n = trailing_white_space(text)) {
    text.remove_suffix(n);
  }
  return text;
}

std::string_view trim(std::string_view text) {
  return trim_end(trim_start(text));
}

} // namespace ordel
