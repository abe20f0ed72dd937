// The file operations that are the same on every platform.
#include "sys/file.h"

#include "util/utf8.h"

namespace ordel::sys {

SysResult<std::string> read_text_file(const std::string &path) {
  auto bytes = read_file(path);
  if (bytes && !is_valid_utf8(*bytes)) {
    return SysError{"stream did not contain valid UTF-8"};
  }
  return bytes;
}

} // namespace ordel::sys
