/*
 * Builds the binary directory of an icon from the first 24 bytes and the length of each PNG, and
 * tells a caller that is still reading an input how much more to load. Both paths judge an input
 * through png_side(), so one that png_bytes_wanted() cuts short is turned down by icon_directory()
 * as the whole file would be. directory_of_pngs() and build_icon() feed files held in memory into
 * that same check.
 */
#include "release/icon_file.h"

#include <vector>

namespace ordel {

namespace {

constexpr std::size_t k_header_size = 6;
constexpr std::size_t k_entry_size = 16;
constexpr std::size_t k_max_images = 65535;
// 2^32, the first value that append_u32() would cut: sizes and offsets have to stay below it.
constexpr std::uint64_t k_size_limit = std::uint64_t{1} << 32;
constexpr std::string_view k_png_signature = "\x89PNG\r\n\x1A\n";
// The 8 signature bytes and the 4-byte length of the first chunk come before its type.
constexpr std::size_t k_chunk_type_at = 12;
constexpr std::string_view k_first_chunk_type = "IHDR";
// Reaches to the end of the height: 12 bytes, then 4 each for the type, the width and the height.
constexpr std::size_t k_png_header_size = 24;

// Low byte first, so 300 (0x012C) becomes 2C 01; bits above the sixteenth are dropped.
void append_u16(std::string &out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void append_u32(std::string &out, std::uint64_t value) {
  append_u16(out, static_cast<std::uint32_t>(value & 0xFFFF));
  append_u16(out, static_cast<std::uint32_t>((value >> 16) & 0xFFFF));
}

std::uint32_t big_endian_u32(std::string_view bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    // Without the unsigned cast a byte above 0x7F could be sign-extended and overwrite the higher
    // bits. 00 00 01 00 gives 256.
    value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  }
  return value;
}

// The side of the square PNG whose first bytes are `head`, from its IHDR.
TaskResult<std::uint32_t> png_side(std::string_view head) {
  // The length is tested first, so that the reads at 12, 16 and 20 stay inside `head`.
  if (head.size() < k_png_header_size || !head.starts_with(k_png_signature) ||
      head.substr(k_chunk_type_at, k_first_chunk_type.size()) != k_first_chunk_type) {
    return TaskError{"not a PNG file"};
  }
  const std::uint32_t width = big_endian_u32(head.substr(16, 4));
  const std::uint32_t height = big_endian_u32(head.substr(20, 4));
  if (width != height || width < 1 || width > 256) {
    return TaskError{"icon images must be square and at most 256 px, got " + std::to_string(width) +
                     "x" + std::to_string(height)};
  }
  return width;
}

// Whether `start` agrees with the bytes that every PNG file begins with, as
// far as it reaches.
bool may_begin_png(std::string_view start) {
  // Bytes not read yet count as agreeing: a start of 14 bytes is compared with "IH" only.
  const auto agrees = [start](std::size_t at, std::string_view expected) {
    if (start.size() <= at) {
      return true;
    }
    const std::string_view part = start.substr(at, expected.size());
    return part == expected.substr(0, part.size());
  };
  return agrees(0, k_png_signature) && agrees(k_chunk_type_at, k_first_chunk_type);
}

} // namespace

std::uint64_t png_bytes_wanted(const IconImage &read) {
  // Below 24 bytes the size is still unknown, so only a wrong beginning refuses; from there on
  // png_side() decides.
  const bool refused =
      read.head.size() < k_png_header_size ? !may_begin_png(read.head) : !png_side(read.head);
  if (refused || read.size >= k_size_limit) {
    return 0;
  }
  return k_size_limit - read.size;
}

std::uint64_t png_bytes_wanted(std::string_view start) {
  return png_bytes_wanted(IconImage{start.substr(0, k_png_header_size), start.size()});
}

TaskResult<std::string> icon_directory(std::span<const IconImage> images) {
  if (images.empty()) {
    return TaskError{"need at least one PNG"};
  }
  if (images.size() > k_max_images) {
    return TaskError{"at most 65535 PNGs fit in an icon file"};
  }
  std::string out;
  out.reserve(k_header_size + k_entry_size * images.size());
  append_u16(out, 0);
  append_u16(out, 1);
  append_u16(out, static_cast<std::uint32_t>(images.size()));
  // The first image begins right after the directory: for two images at 6 + 2 * 16 = 38.
  std::uint64_t offset = k_header_size + k_entry_size * images.size();
  for (const IconImage &image : images) {
    auto side = png_side(image.head);
    if (!side) {
      return std::move(side).error();
    }
    // Checked before the addition below, so both terms are under 2^32 and the 64-bit sum cannot
    // wrap.
    if (image.size >= k_size_limit || offset >= k_size_limit) {
      return TaskError{"icon data does not fit the 32-bit sizes of an icon file"};
    }
    // One byte ends at 255, so the format writes a side of 256 as 0.
    const char side_byte = static_cast<char>(*side == 256 ? 0 : *side);
    out += side_byte;    // width
    out += side_byte;    // height
    out += '\0';         // colour count
    out += '\0';         // reserved
    append_u16(out, 1);  // colour planes
    append_u16(out, 32); // bits per pixel
    append_u32(out, image.size);
    append_u32(out, offset);
    offset += image.size;
  }
  return out;
}

TaskResult<std::string> directory_of_pngs(std::span<const std::string> pngs) {
  std::vector<IconImage> images;
  images.reserve(pngs.size());
  for (const std::string_view png : pngs) {
    images.push_back({png.substr(0, k_png_header_size), png.size()});
  }
  return icon_directory(images);
}

TaskResult<std::string> build_icon(std::span<const std::string> pngs) {
  auto file = directory_of_pngs(pngs);
  if (!file) {
    return file;
  }
  std::size_t size = file->size();
  for (const std::string &png : pngs) {
    size += png.size();
  }
  file->reserve(size);
  for (const std::string &png : pngs) {
    *file += png;
  }
  return file;
}

} // namespace ordel
