// The file operations that are the same on every platform.
#include "sys/file.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <system_error>

#include "sys/path.h"
#include "util/utf8.h"

namespace ordel::sys {

std::string unique_file_name(std::string_view prefix, std::string_view suffix) {
  std::uint64_t bits =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  try {
    std::random_device device;
    bits ^= (std::uint64_t{device()} << 32) | device();
  } catch (...) {
    // The clock alone: write_new_file() still never takes an existing file.
  }
  std::string name(prefix);
  for (int shift = 60; shift >= 0; shift -= 4) {
    name += "0123456789abcdef"[(bits >> shift) & 0xF];
  }
  name += suffix;
  return name;
}

std::optional<std::string> canonical_path(const std::string &path) {
  // UTF-8 both ways, whatever the platform's narrow encoding; a path that
  // does not convert cannot be resolved.
  try {
    std::error_code error;
    const std::filesystem::path resolved =
        std::filesystem::canonical(std::u8string(path.begin(), path.end()), error);
    if (error) {
      return std::nullopt;
    }
    const std::u8string text = resolved.u8string();
    return std::string(text.begin(), text.end());
  } catch (const std::system_error &) {
    return std::nullopt;
  }
}

SysResult<std::string> read_text_file(const std::string &path) {
  auto bytes = read_file(path);
  if (bytes && !is_valid_utf8(*bytes)) {
    return SysError{"stream did not contain valid UTF-8"};
  }
  return bytes;
}

SysResult<> write_file(const std::string &path, std::string_view bytes) {
  return write_file(path, Pieces(&bytes, 1));
}

SysResult<> write_new_file_unflushed(const std::string &path, std::string_view bytes,
                                     const std::string &model) {
  return write_new_file_unflushed(path, Pieces(&bytes, 1), model);
}

SysResult<> write_file_atomically(const std::string &path, std::string_view bytes) {
  return write_file_atomically(path, Pieces(&bytes, 1));
}

SysResult<> write_file_atomically(const std::string &path, Pieces bytes) {
  auto target = resolve_links(path);
  if (!target) {
    return std::move(target).error();
  }
  if (is_special_file(*target)) {
    return write_file(*target, bytes);
  }
  // In the target's own directory, so that the rename stays on its file
  // system.
  const std::string temporary = sibling_path(*target, unique_file_name(".ordel-", ".tmp"));
  if (auto written = write_new_file_unflushed(temporary, bytes, *target); !written) {
    return written;
  }
  if (auto replaced = rename_file(temporary, *target); !replaced) {
    static_cast<void>(remove_file(temporary));
    return std::move(replaced).error().cause;
  }
  return {};
}

} // namespace ordel::sys
