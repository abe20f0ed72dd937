/*
 * Builds a PNG in memory, byte by byte, without compressing anything. make_png fills a header and
 * the raw pixel rows, zlib_stored cuts the rows into blocks, and append_chunk frames each part
 * with its length and CRC. A second checksum, Adler-32 over the raw rows, ends the zlib stream.
 */
#include "support/png.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace ordel::test {

namespace {

std::uint32_t crc32(std::string_view bytes) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) {
        c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      }
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    c = table[(c ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (c >> 8);
  }
  return c ^ 0xFFFFFFFFu;
}

std::uint32_t adler32(std::string_view bytes) {
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (const char byte : bytes) {
    // Reducing at each byte keeps both sums below 65521, so no addition overflows and b fits the
    // upper 16 bits.
    a = (a + static_cast<unsigned char>(byte)) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

void append_be32(std::string &out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += static_cast<char>((value >> shift) & 0xFF);
  }
}

void append_chunk(std::string &out, std::string_view type, std::string_view data) {
  append_be32(out, static_cast<std::uint32_t>(data.size()));
  // The CRC covers the type and the data, but not the length.
  const std::string body = std::string(type) + std::string(data);
  out += body;
  append_be32(out, crc32(body));
}

// A zlib stream of stored deflate blocks.
std::string zlib_stored(std::string_view raw) {
  std::string out = "\x78\x01";
  // A block's length field has 16 bits, hence the cut at 65535. Side 128 gives 128 * 513 = 65664
  // raw bytes: blocks of 65535 and 129, the second marked last. Testing at the end gives empty
  // input one final block too.
  do {
    const std::size_t n = std::min<std::size_t>(raw.size(), 65535);
    const bool last = n == raw.size();
    out += static_cast<char>(last ? 1 : 0);
    out += static_cast<char>(n & 0xFF);
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(~n & 0xFF);
    out += static_cast<char>((~n >> 8) & 0xFF);
    out.append(raw.substr(0, n));
    raw.remove_prefix(n);
  } while (!raw.empty());
  return out;
}

} // namespace

std::string make_png(std::uint32_t side, std::uint8_t seed) {
  std::string header;
  append_be32(header, side);
  append_be32(header, side);
  // The explicit length keeps the zero bytes, at which a plain literal would end.
  header += std::string("\x08\x06\0\0\0", 5); // 8-bit RGBA, no interlace
  std::string raw;
  for (std::uint32_t y = 0; y < side; ++y) {
    raw += '\0'; // filter: none
    for (std::uint32_t x = 0; x < side; ++x) {
      raw += static_cast<char>(x + seed);
      raw += static_cast<char>(y);
      raw += static_cast<char>(x ^ y);
      raw += '\xFF';
    }
  }
  std::string png = "\x89PNG\r\n\x1A\n";
  append_chunk(png, "IHDR", header);
  std::string data = zlib_stored(raw);
  append_be32(data, adler32(raw));
  append_chunk(png, "IDAT", data);
  append_chunk(png, "IEND", "");
  return png;
}

} // namespace ordel::test
