// The file operations that are the same on every platform.
#include "sys/file.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "sys/file_parts.h"
#include "sys/path.h"
#include "util/hex.h"
#include "util/utf8.h"

namespace ordel::sys {

namespace {

// SplitMix64's finaliser: every input bit reaches every output bit, and no
// two inputs give the same output.
std::uint64_t scrambled(std::uint64_t bits) {
  bits = (bits ^ (bits >> 30U)) * 0xBF58476D1CE4E5B9U;
  bits = (bits ^ (bits >> 27U)) * 0x94D049BB133111EBU;
  return bits ^ (bits >> 31U);
}

} // namespace

std::string unique_file_name(std::string_view prefix, std::string_view suffix) {
  // The clock, the process and a count of calls still make the name hard to
  // guess where the system gives no random bits; write_new_file() never
  // takes an existing file in any case.
  static std::uint64_t calls = 0;
  ++calls;
  const std::uint64_t bits = scrambled(clock_ticks() ^ (process_id() << 40U) ^ (calls << 20U)) ^
                             system_random_bits().value_or(0);
  std::string name(prefix);
  name += hex_u64(bits);
  name += suffix;
  return name;
}

void reserve_for_the_rest(std::string &bytes, std::uint64_t size, std::uint64_t more) {
  if (more > 0 && bytes.size() < size) {
    bytes.reserve(bytes.size() + static_cast<std::size_t>(std::min(more, size - bytes.size())));
  }
}

SysResult<std::string> read_file(const std::string &path) {
  return read_file_start(
      path, [](std::string_view) { return std::numeric_limits<std::uint64_t>::max(); });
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
