#include "release/ico.h"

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
  // opened, so the output may also be one of the inputs.
  std::vector<std::string> pngs;
  pngs.reserve(args.size() - 1);
  for (const std::string &input : args.subspan(1)) {
    auto bytes = sys::read_file(input);
    if (!bytes) {
      return TaskError{"read " + input + ": " + bytes.error().text};
    }
    pngs.push_back(std::move(bytes).value());
  }
  auto file = build_icon(pngs);
  if (!file) {
    return std::move(file).error();
  }
  // Never truncated in place: a failed write leaves the old file, which may
  // also be one of the inputs, as it was.
  if (auto written = sys::write_file_atomically(output, *file); !written) {
    return TaskError{"write " + output + ": " + written.error().text};
  }
  sys::print(sys::Stream::out, output + ": " + std::to_string(pngs.size()) + " images, " +
                                   std::to_string(file->size()) + " bytes\n");
  return {};
}

} // namespace ordel
