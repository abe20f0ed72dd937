#include "util/json_reader.h"

#include <algorithm>

#include "util/hex.h"
#include "util/utf8.h"

namespace ordel::json_detail {

namespace {

constexpr std::string_view k_string_ends = "EOF while parsing a string";

// The four hex digits from `pos`.
Result<unsigned, Fault> hex4(std::string_view text, std::size_t pos) {
  unsigned value = 0;
  for (std::size_t i = pos; i < pos + 4; ++i) {
    if (i >= text.size()) {
      return Fault{k_string_ends, i};
    }
    const int digit = hex_value(text[i]);
    if (digit < 0) {
      return Fault{"invalid escape", i};
    }
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return value;
}

bool is_high_surrogate(unsigned code_point) {
  return code_point >= 0xD800 && code_point <= 0xDBFF;
}

bool is_low_surrogate(unsigned code_point) {
  return code_point >= 0xDC00 && code_point <= 0xDFFF;
}

// Decodes the escape whose backslash is at `pos` onto `out`; returns the
// offset after it.
Result<std::size_t, Fault> decode_escape(std::string_view text, std::size_t pos, std::string &out) {
  if (pos + 1 >= text.size()) {
    return Fault{k_string_ends, pos + 1};
  }
  // The escapes of one character, each beside what it stands for.
  constexpr std::string_view k_escaped = "\"\\/bfnrt";
  constexpr std::string_view k_meant = "\"\\/\b\f\n\r\t";
  static_assert(k_escaped.size() == k_meant.size());
  const char escape = text[pos + 1];
  if (const std::size_t i = k_escaped.find(escape); i != std::string_view::npos) {
    out += k_meant[i];
    return pos + 2;
  }
  if (escape != 'u') {
    return Fault{"invalid escape", pos + 1};
  }
  const auto first = hex4(text, pos + 2);
  if (!first) {
    return first.error();
  }
  if (is_low_surrogate(*first)) {
    // Not a character, and no UTF-8 can stand for it: each of the three
    // bytes that it would take counts as one broken sequence.
    out += "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD";
    return pos + 6;
  }
  if (!is_high_surrogate(*first)) {
    append_utf8(out, *first);
    return pos + 6;
  }
  // A high surrogate needs the escape of a low one right after it.
  const std::size_t second = pos + 6;
  for (std::size_t i = second; i < second + 2; ++i) {
    if (i >= text.size()) {
      return Fault{k_string_ends, i};
    }
    if (text[i] != (i == second ? '\\' : 'u')) {
      return Fault{"unpaired surrogate in string", i};
    }
  }
  const auto low = hex4(text, second + 2);
  if (!low) {
    return low.error();
  }
  if (!is_low_surrogate(*low)) {
    return Fault{"unpaired surrogate in string", second + 5};
  }
  append_utf8(out, 0x10000 + ((*first - 0xD800) << 10) + (*low - 0xDC00));
  return pos + 12;
}

// The length of the well-formed UTF-8 sequence whose lead byte, 0x80 or
// above, is at `pos`.
Result<std::size_t, Fault> utf8_sequence(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return Fault{"invalid UTF-8 in string", pos};
  }
  for (std::size_t i = pos + 1; i < pos + length; ++i) {
    if (i >= text.size()) {
      return Fault{k_string_ends, i};
    }
    if (byte(i) < low || byte(i) > high) {
      return Fault{"invalid UTF-8 in string", i};
    }
    low = 0x80;
    high = 0xBF;
  }
  return length;
}

} // namespace

std::string describe(std::string_view text, Fault fault) {
  const std::string_view before = text.substr(0, std::min(fault.pos, text.size()));
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t last_feed = before.rfind('\n');
  const std::size_t line_start = last_feed == std::string_view::npos ? 0 : last_feed + 1;
  const std::size_t column = before.size() - line_start + (fault.pos < text.size() ? 1 : 0);
  std::string message(fault.what);
  message += " at line " + std::to_string(line) + " column " + std::to_string(column);
  return message;
}

Result<StringValue, Fault> read_string_rest(std::string_view text, std::size_t &pos,
                                            std::size_t from, std::string &buffer) {
  const std::size_t start = pos + 1;
  // Bytes from here on are not in `buffer` yet; only an escape starts it.
  std::size_t copied_to = start;
  bool decoded = false;
  std::size_t at = from;
  for (;;) {
    if (at >= text.size()) {
      return Fault{k_string_ends, at};
    }
    const auto byte = static_cast<unsigned char>(text[at]);
    if (k_plain_string_bytes[byte]) {
      ++at;
    } else if (byte == '"') {
      pos = at + 1;
      if (!decoded) {
        return StringValue{text.substr(start, at - start)};
      }
      buffer.append(text.substr(copied_to, at - copied_to));
      return StringValue{buffer, true};
    } else if (byte == '\\') {
      if (!decoded) {
        buffer.clear();
        decoded = true;
      }
      buffer.append(text.substr(copied_to, at - copied_to));
      const auto next = decode_escape(text, at, buffer);
      if (!next) {
        return next.error();
      }
      at = *next;
      copied_to = at;
    } else if (byte < 0x20) {
      return Fault{"control character in string", at};
    } else {
      const auto length = utf8_sequence(text, at);
      if (!length) {
        return length.error();
      }
      at += *length;
    }
  }
}

} // namespace ordel::json_detail
