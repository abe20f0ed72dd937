// Small, valid PNG files for the tests, made without any image library.
#pragma once

#include <cstdint>
#include <string>

namespace ordel::test {

// A square 8-bit RGBA PNG whose pixels depend on `side` and `seed`, its
// image data kept in stored (uncompressed) deflate blocks.
std::string make_png(std::uint32_t side, std::uint8_t seed = 0);

} // namespace ordel::test
