// The Windows icon (ICO) file format with PNG entries: a 6-byte header, one
// 16-byte directory entry per image, then the PNG files unchanged. Pure
// functions of their arguments.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "task_error.h"

namespace ordel {

// What the directory needs of one PNG file: its first bytes (at least the
// first 24 when the file has that many) and its whole length.
struct IconImage {
  std::string_view head;
  std::uint64_t size;
};

// The header and directory for the images, in order: each must be a PNG of
// square size 1 to 256 px, and the count, sizes and offsets must fit the
// format. Fails with the first refusal in input order.
TaskResult<std::string> icon_directory(std::span<const IconImage> images);

// How many more bytes of an input are worth reading when `read` holds its
// first bytes and its length so far: none once they decide that it is
// refused (no PNG, or not of an icon's size), and never beyond the 4 GiB
// that an entry's size can describe, where its size refuses it. Either way
// the input is refused as it would be whole.
std::uint64_t png_bytes_wanted(const IconImage &read);

// png_bytes_wanted() for the bytes read so far, `start`.
std::uint64_t png_bytes_wanted(std::string_view start);

// icon_directory() for the PNG files, in order.
TaskResult<std::string> directory_of_pngs(std::span<const std::string> pngs);

// The whole icon file holding the PNG files, in order: the directory, then
// the files unchanged.
TaskResult<std::string> build_icon(std::span<const std::string> pngs);

} // namespace ordel
