#include "util/utf8.h"

#include <cstddef>

namespace ordel {

namespace {

// The length of the well-formed sequence at `pos`, or the negated length of
// its longest well-formed prefix when the sequence is broken there (at least
// one byte is consumed either way).
int sequence_at(std::string_view s, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    return 1;
  }
  int length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) {
      low = 0xA0;
    } else if (lead == 0xED) {
      high = 0x9F;
    }
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) {
      low = 0x90;
    } else if (lead == 0xF4) {
      high = 0x8F;
    }
  } else {
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    if (pos + i >= s.size()) {
      return -i;
    }
    const unsigned char next = byte(pos + i);
    if (next < low || next > high) {
      return -i;
    }
    low = 0x80;
    high = 0xBF;
  }
  return length;
}

} // namespace

bool is_valid_utf8(std::string_view bytes) {
  return !utf8_error_offset(bytes).has_value();
}

std::optional<std::size_t> utf8_error_offset(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    if (lead < 0x80) {
      ++pos;
      continue;
    }
    const int n = sequence_at(bytes, pos);
    if (n < 0) {
      const bool can_lead = lead >= 0xC2 && lead <= 0xF4;
      return can_lead ? pos + static_cast<std::size_t>(-n) : pos;
    }
    pos += static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

std::string to_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  std::size_t clean_from = 0;
  while (pos < bytes.size()) {
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const int n = sequence_at(bytes, pos);
    if (n > 0) {
      pos += static_cast<std::size_t>(n);
      continue;
    }
    out.append(bytes.substr(clean_from, pos - clean_from));
    out.append("\xEF\xBF\xBD");
    pos += static_cast<std::size_t>(-n);
    clean_from = pos;
  }
  out.append(bytes.substr(clean_from));
  return out;
}

} // namespace ordel
