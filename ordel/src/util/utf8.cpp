#include "util/utf8.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace ordel {

namespace {

// The well-formed sequences of more than one byte by their lead byte: the
// sequence's length and the range of its second byte; every later byte is
// 0x80 to 0xBF.
struct LeadBytes {
  unsigned char first;
  unsigned char last;
  int length;
  unsigned char low;
  unsigned char high;
};

constexpr auto k_lead_bytes = std::to_array<LeadBytes>({
    {0xC2, 0xDF, 2, 0x80, 0xBF},
    {0xE0, 0xE0, 3, 0xA0, 0xBF},
    {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F},
    {0xEE, 0xEF, 3, 0x80, 0xBF},
    {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF},
    {0xF4, 0xF4, 4, 0x80, 0x8F},
});

// The length of the well-formed sequence at `pos`, or the negated length of
// its longest well-formed prefix when the sequence is broken there (at least
// one byte is consumed either way).
int sequence_at(std::string_view s, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    return 1;
  }
  const auto *const row =
      std::find_if(k_lead_bytes.begin(), k_lead_bytes.end(),
                   [&](const LeadBytes &r) { return lead >= r.first && lead <= r.last; });
  if (row == k_lead_bytes.end()) {
    return -1;
  }
  const int length = row->length;
  unsigned char low = row->low;
  unsigned char high = row->high;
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
