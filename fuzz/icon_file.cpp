// Input bytes against the icon builder: either a refusal, the one for the
// first failing input, or a file whose header and directory describe
// exactly the inputs; and the reading of each input stops only where its
// refusal is decided. The input is a flag and a list of byte strings; with
// the flag set, each string also claims a file length of up to 4 GiB more
// than its own, and only the directory is built.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "release/icon_file.h"

namespace ordel::fuzz {
namespace {

constexpr std::uint64_t k_4_gib = std::uint64_t{1} << 32;

std::uint64_t read_le(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

std::uint64_t read_be32(std::string_view bytes, std::size_t at) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

bool is_png_header(std::string_view bytes) {
  return bytes.size() >= 24 && bytes.substr(0, 8) == "\x89PNG\r\n\x1A\n" &&
         bytes.substr(12, 4) == "IHDR";
}

// The refusal that the inputs call for, or "" when they make an icon.
std::string expected_refusal(const std::vector<IconImage> &images) {
  if (images.empty()) {
    return "need at least one PNG";
  }
  std::uint64_t offset = 6 + 16 * images.size();
  for (const IconImage &image : images) {
    if (!is_png_header(image.head)) {
      return "not a PNG file";
    }
    const std::uint64_t width = read_be32(image.head, 16);
    const std::uint64_t height = read_be32(image.head, 20);
    if (width != height || width == 0 || width > 256) {
      return "icon images must be square and at most 256 px, got " + std::to_string(width) + "x" +
             std::to_string(height);
    }
    if (image.size >= k_4_gib || offset >= k_4_gib) {
      return "icon data does not fit the 32-bit sizes of an icon file";
    }
    offset += image.size;
  }
  return "";
}

// Reads the header and directory back and compares them with the images.
void check_directory(std::string_view file, const std::vector<IconImage> &images) {
  const std::size_t count = images.size();
  require(file.size() >= 6 + 16 * count, "the directory is complete");
  require(read_le(file, 0, 2) == 0 && read_le(file, 2, 2) == 1, "reserved 0, type icon");
  require(read_le(file, 4, 2) == count, "the count is the number of images");
  std::uint64_t offset = 6 + 16 * count;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view entry = file.substr(6 + 16 * i, 16);
    const std::uint64_t side = read_be32(images[i].head, 16);
    require(read_le(entry, 0, 1) == side % 256 && read_le(entry, 1, 1) == side % 256,
            "width and height bytes are the side, 256 as 0");
    require(read_le(entry, 2, 2) == 0, "no palette, reserved 0");
    require(read_le(entry, 4, 2) == 1 && read_le(entry, 6, 2) == 32, "1 plane, 32 bits");
    require(read_le(entry, 8, 4) == images[i].size, "the size is the file length");
    require(read_le(entry, 12, 4) == offset, "the images follow each other");
    offset += images[i].size;
  }
}

// Reading an input stops only where its bytes so far decide the refusal
// that the whole input gets, and never past 4 GiB.
void check_reading_stops(std::string_view png) {
  for (std::size_t length = 0; length <= png.size(); ++length) {
    const std::string_view start = png.substr(0, length);
    const std::uint64_t wanted = png_bytes_wanted(start);
    require(wanted <= k_4_gib - length, "nothing is wanted past 4 GiB");
    if (wanted == 0) {
      const std::string refusal = expected_refusal({{start, length}});
      require(!refusal.empty(), "reading stops only for a refusal");
      require(refusal == expected_refusal({{png, png.size()}}), "the whole input's refusal");
      return;
    }
  }
}

void check_icon(const std::vector<std::string> &pngs) {
  for (const std::string &png : pngs) {
    check_reading_stops(png);
  }
  std::vector<IconImage> images;
  images.reserve(pngs.size());
  for (const std::string &png : pngs) {
    images.push_back({png, png.size()});
  }
  const std::string refusal = expected_refusal(images);
  const TaskResult<std::string> file = build_icon(pngs);
  if (!file) {
    require(file.error().message == refusal, "the refusal is the first input's first failure");
    return;
  }
  require(refusal.empty(), "only good inputs make an icon");
  check_directory(*file, images);
  std::string data;
  for (const std::string &png : pngs) {
    data += png;
  }
  require(std::string_view(*file).substr(6 + 16 * pngs.size()) == data,
          "the PNGs follow unchanged, and nothing else");
}

void check_claimed_sizes(const std::vector<std::string> &heads,
                         const std::vector<std::uint64_t> &sizes) {
  std::vector<IconImage> images;
  for (std::size_t i = 0; i < heads.size(); ++i) {
    images.push_back({heads[i], sizes[i]});
  }
  const std::string refusal = expected_refusal(images);
  const TaskResult<std::string> directory = icon_directory(images);
  if (!directory) {
    require(directory.error().message == refusal, "the refusal is the first failure");
    return;
  }
  require(refusal.empty(), "only good inputs make a directory");
  require(directory->size() == 6 + 16 * images.size(), "the directory and nothing else");
  check_directory(*directory, images);
}

} // namespace
} // namespace ordel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const bool claimed = provider.ConsumeBool();
  std::vector<std::string> pngs;
  std::vector<std::uint64_t> sizes;
  while (provider.remaining_bytes() > 0 && pngs.size() < 256) {
    pngs.push_back(provider.ConsumeRandomLengthString());
    sizes.push_back(pngs.back().size() + (claimed ? provider.ConsumeIntegral<std::uint32_t>() : 0));
  }
  if (claimed) {
    ordel::fuzz::check_claimed_sizes(pngs, sizes);
  } else {
    ordel::fuzz::check_icon(pngs);
  }
  return 0;
}
