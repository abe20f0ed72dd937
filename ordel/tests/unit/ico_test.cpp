/*
 * Checks how PNG files are packed into an icon file: a 6-byte header, one 16-byte entry for each
 * image, then the PNGs as they came. The helpers build the expected bytes by hand, so the packing
 * is compared with the format and not with itself. Three functions are covered: one builds the
 * whole file, one builds only the directory from the images' first bytes and sizes, and one says
 * how many more bytes of an input are worth reading. The last two are tested near 4 GiB without
 * holding that much data.
 */
#include "release/icon_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ordel {
namespace {

// The cast keeps the low eight bits, so each shift picks out one byte. PNG stores its numbers with
// the most significant byte first.
std::string big_endian(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

// Icon files store numbers the other way round: little_endian(22, 4) gives the bytes 16 00 00 00.
std::string little_endian(std::uint32_t value, std::size_t bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes; ++i) {
    out += static_cast<char>(value >> (8 * i));
  }
  return out;
}

// A PNG signature and IHDR start for the size, then `rest`; nothing after
// the size is ever examined.
std::string fake_png(std::uint32_t width, std::uint32_t height, const std::string &rest = "") {
  // The length 16 must be given, since the text holds zero bytes and would otherwise end at the
  // first of them. It covers 8 bytes of signature, 4 of chunk length and 4 of chunk type. The
  // width and height follow at 16 and 20, so the shortest result is 24 bytes.
  return std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16) + big_endian(width) +
         big_endian(height) + rest;
}

// One directory entry of 16 bytes: width and height, two zero bytes, 1 colour plane, 32 bits per
// pixel, then the size of the image data and its offset from the start of the file.
std::string entry(char side, std::uint32_t size, std::uint32_t offset) {
  return std::string{side, side, '\0', '\0', '\x01', '\0', '\x20', '\0'} + little_endian(size, 4) +
         little_endian(offset, 4);
}

// A side is stored in one byte, which cannot hold 256, so the format writes 0 for it. The data
// starts at 22, after the header of 6 and one entry of 16.
TEST(Icon, OneImageOf256PixelsIsWrittenWithWidthZero) {
  const std::string png =
      fake_png(256, 256, std::string("\x08\x06\0\0\0", 5) + " rest of the file");
  const std::string file = build_icon(std::vector{png}).value();
  EXPECT_EQ(file, std::string("\0\0\x01\0\x01\0", 6) + entry('\0', png.size(), 22) + png);
  EXPECT_EQ(file.size(), 22 + png.size());
}

// Two entries put the first image at 6 + 2 * 16 = 38. That image has 24 + 7 = 31 bytes, so the
// second one starts at 69.
TEST(Icon, TwoImagesFollowEachOtherInInputOrder) {
  const std::string a = fake_png(16, 16, "sixteen");
  const std::string b = fake_png(32, 32, "thirty-two pixels");
  const std::string file = build_icon(std::vector{a, b}).value();
  EXPECT_EQ(file, std::string("\0\0\x01\0\x02\0", 6) + entry(16, a.size(), 38) +
                      entry(32, b.size(), 38 + a.size()) + a + b);
  EXPECT_EQ(file.size(), 38 + a.size() + b.size());
}

TEST(Icon, StoresAcceptedPngsUnchanged) {
  // Side 1, a wrong chunk length and no valid checksum: only the header is read.
  std::string odd = fake_png(1, 1, "\xFF\xFF\xFF\xFF");
  // Byte 11 is the lowest byte of the chunk length, which turns from 13 into 127.
  odd[11] = '\x7F';
  const std::string exact = fake_png(255, 255);
  const std::string file = build_icon(std::vector{odd, exact, odd}).value();
  // The width bytes of the first two entries stand at 6 and 6 + 16 = 22. The second is 255, the
  // largest side that is written as itself.
  EXPECT_EQ(file.substr(6, 1), "\x01");
  EXPECT_EQ(file.substr(22, 1), "\xFF");
  EXPECT_EQ(file.substr(6 + 48), odd + exact + odd);
}

// Inputs are judged in order, and in each one the signature and chunk type come before the size.
// So the 48x32 input with a bad chunk type is called no PNG, while a good 48x32 PNG before the
// JPEG is refused for its size.
TEST(Icon, RefusesTheFirstFailingInputWithItsFirstFailingCheck) {
  const std::string size_message = "icon images must be square and at most 256 px, got ";
  const std::string jpeg("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0\xFF\xDB\0C", 24);
  std::string bad_signature = fake_png(16, 16);
  bad_signature[1] = 'p';
  std::string bad_chunk = fake_png(16, 16);
  bad_chunk[12] = 'i';
  std::string bad_chunk_and_size = fake_png(48, 32);
  bad_chunk_and_size[15] = 'r';
  struct RefusalCase {
    std::vector<std::string> pngs;
    std::string message;
  };
  // Cut to 23 bytes, a PNG lacks the last byte of its height, so its size cannot be read. Sides of
  // 0 are square and below 256, yet they are refused too.
  const std::vector<RefusalCase> cases = {
      {{}, "need at least one PNG"},
      {{fake_png(16, 16).substr(0, 23)}, "not a PNG file"},
      {{""}, "not a PNG file"},
      {{bad_signature}, "not a PNG file"},
      {{bad_chunk}, "not a PNG file"},
      {{jpeg}, "not a PNG file"},
      {{fake_png(257, 257)}, size_message + "257x257"},
      {{fake_png(48, 32)}, size_message + "48x32"},
      {{fake_png(256, 255)}, size_message + "256x255"},
      {{fake_png(0, 0)}, size_message + "0x0"},
      {{fake_png(0xFFFFFFFF, 0xFFFFFFFF)}, size_message + "4294967295x4294967295"},
      {{bad_chunk_and_size}, "not a PNG file"},
      {{fake_png(16, 16), fake_png(48, 32), jpeg}, size_message + "48x32"},
      {{fake_png(16, 16), jpeg, fake_png(48, 32)}, "not a PNG file"},
  };
  for (const RefusalCase &c : cases) {
    auto file = build_icon(c.pngs);
    ASSERT_FALSE(file) << c.message;
    EXPECT_EQ(file.error().message, c.message);
  }
}

TEST(Icon, CountMustFitSixteenBits) {
  std::vector<std::string> pngs(65535, fake_png(16, 16));
  auto file = build_icon(pngs);
  ASSERT_TRUE(file);
  // Each image costs 16 bytes of entry and 24 of data, so the file has 6 + 65535 * 40 = 2621406
  // bytes.
  EXPECT_EQ(file->size(), 6 + 65535 * (16 + 24));
  EXPECT_EQ(file->substr(4, 2), "\xFF\xFF");
  // One more is refused before any image is looked at.
  pngs.emplace_back("not a PNG");
  EXPECT_EQ(build_icon(pngs).error().message, "at most 65535 PNGs fit in an icon file");
}

// An IconImage here pairs a PNG's first bytes with a size stated apart from them, so the size can
// be far larger than the text held in memory.
TEST(Icon, SizesAndOffsetsMustFitThirtyTwoBits) {
  const std::uint64_t k_4_gib = std::uint64_t{1} << 32;
  const std::string png = fake_png(16, 16);
  const std::string oversized = fake_png(48, 32);
  const std::string too_big = "icon data does not fit the 32-bit sizes of an icon file";
  struct FitCase {
    std::vector<IconImage> images;
    std::string message; // empty: accepted
  };
  // With two entries the data starts at 38. A first size of 2^32 - 39 puts the second image at
  // 2^32 - 1, the last offset that fits; one byte more does not. Only where an image starts
  // counts, so the second may end past 4 GiB. An image's own pixel size is checked before its data
  // size, and its data size before the next image is looked at.
  const std::vector<FitCase> cases = {
      {{{png, k_4_gib - 1}}, ""},
      {{{png, k_4_gib}}, too_big},
      {{{png, k_4_gib - 39}, {png, 24}}, ""},
      {{{png, k_4_gib - 38}, {png, 24}}, too_big},
      {{{png, k_4_gib}, {"not a PNG", 9}}, too_big},
      {{{oversized, k_4_gib}}, "icon images must be square and at most 256 px, got 48x32"},
  };
  for (const FitCase &c : cases) {
    auto directory = icon_directory(c.images);
    if (c.message.empty()) {
      ASSERT_TRUE(directory) << directory.error().message;
      EXPECT_EQ(directory->size(), 6 + 16 * c.images.size());
    } else {
      ASSERT_FALSE(directory);
      EXPECT_EQ(directory.error().message, c.message);
    }
  }
  const std::string directory =
      icon_directory(std::vector<IconImage>{{png, k_4_gib - 39}, {png, 24}}).value();
  EXPECT_EQ(directory.substr(6),
            entry(16, static_cast<std::uint32_t>(k_4_gib - 39), 38) + entry(16, 24, 0xFFFFFFFF));
}

// An input is read until its first bytes refuse it or until it passes what
// an entry's size can hold; up to then, what follows may still count.
TEST(Icon, InputsAreReadOnlyAsFarAsTheyCount) {
  const std::uint64_t k_4_gib = std::uint64_t{1} << 32;
  const std::string png = fake_png(16, 16);
  std::string bad_chunk = png;
  bad_chunk[13] = 'h';
  struct WantedCase {
    std::string start;
    std::uint64_t wanted;
  };
  // The limit is 2^32 bytes, one more than an entry can hold, so that an input which is too long
  // is seen to be so. The answer is that limit less what was read, or 0 once the bytes refuse the
  // input. With `h` at index 13, 13 bytes still leave it open and 14 settle it. The pixel size is
  // judged from the 24th byte on.
  const std::vector<WantedCase> cases = {
      {"", k_4_gib},
      {"\x89PN", k_4_gib - 3},
      {"\x89PX", 0},
      {std::string(65536, '\0'), 0},
      {"\xFF\xD8\xFF\xE0", 0},
      // The first chunk's length is not examined.
      {png.substr(0, 8) + "\xFF\xFF\xFF", k_4_gib - 11},
      {bad_chunk.substr(0, 13), k_4_gib - 13},
      {bad_chunk.substr(0, 14), 0},
      {png.substr(0, 23), k_4_gib - 23},
      {png, k_4_gib - 24},
      {png + "the rest", k_4_gib - 32},
      {fake_png(48, 32), 0},
      {fake_png(257, 257, "the rest"), 0},
  };
  for (const WantedCase &c : cases) {
    EXPECT_EQ(png_bytes_wanted(c.start), c.wanted) << c.start.size() << " bytes";
  }
  // At 4 GiB no more is wanted, and the size refuses the input.
  EXPECT_EQ(png_bytes_wanted(IconImage{png, k_4_gib - 1}), 1u);
  EXPECT_EQ(png_bytes_wanted(IconImage{png, k_4_gib}), 0u);
  EXPECT_EQ(icon_directory(std::vector<IconImage>{{png, k_4_gib}}).error().message,
            "icon data does not fit the 32-bit sizes of an icon file");
}

} // namespace
} // namespace ordel
