#include "release/ico.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "release/icon_file.h"
#include "sys/console.h"
#include "sys/file.h"

namespace ordel {

TaskResult<> ico(std::span<const std::string> args) {
  if (args.empty()) {
    return TaskError{"usage: cargo ordel ico <out.ico> <in.png>\xE2\x80\xA6"};
  }
  const std::string &output = args.front();
  // Every input is read before any is checked, and all before the output is
  // opened; each only as far as it can count, so that one that is no PNG is
  // refused without reading on, and one that never ends is left at 4 GiB.
  std::vector<std::string> pngs;
  pngs.reserve(args.size() - 1);
  for (const std::string &input : args.subspan(1)) {
    auto bytes =
        sys::read_file_start(input, [](std::string_view start) { return png_bytes_wanted(start); });
    if (!bytes) {
      return TaskError{"read " + input + ": " + bytes.error().text};
    }
    pngs.push_back(std::move(bytes).value());
  }
  // An output named among the inputs is most likely a forgotten one: the
  // icon would take the place of a PNG.
  for (const std::string &input : args.subspan(1)) {
    if (sys::same_file(output, input)) {
      return TaskError{"the output " + output + " is also the input " + input};
    }
  }
  // The icon is the directory, then the PNG files as they are: written
  // from the inputs, so that each is held once.
  auto directory = directory_of_pngs(pngs);
  if (!directory) {
    return std::move(directory).error();
  }
  std::vector<std::string_view> pieces{*directory};
  std::uint64_t size = directory->size();
  for (const std::string &png : pngs) {
    pieces.emplace_back(png);
    size += png.size();
  }
  // Never truncated in place: a failed write leaves the old file, which may
  // also be one of the inputs, as it was.
  if (auto written = sys::write_file_atomically(output, pieces); !written) {
    return TaskError{"write " + output + ": " + written.error().text};
  }
  sys::print(sys::Stream::out, output + ": " + std::to_string(pngs.size()) + " images, " +
                                   std::to_string(size) + " bytes\n");
  return {};
}

} // namespace ordel
