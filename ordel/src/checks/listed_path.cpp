/*
 * Turns a line of a git listing into the path it names, and into the text that a report shows for
 * it. listed_path() tries unquote_git_path() on a line that starts with a quote and falls back to
 * the line as it stands. Results that differ from the line live in the caller's `storage`, so such
 * a view lasts only until that string changes.
 */
#include "checks/listed_path.h"

#include <algorithm>
#include <optional>

#include "util/utf8.h"

namespace ordel {

namespace {

// The byte that `\{letter}` stands for, or nothing for a letter that starts
// no such escape.
std::optional<char> escaped_byte(char letter) {
  switch (letter) {
  case 'a':
    return '\a';
  case 'b':
    return '\b';
  case 't':
    return '\t';
  case 'n':
    return '\n';
  case 'v':
    return '\v';
  case 'f':
    return '\f';
  case 'r':
    return '\r';
  case '"':
    return '"';
  case '\\':
    return '\\';
  default:
    return std::nullopt;
  }
}

bool is_octal_digit(char c) {
  return c >= '0' && c <= '7';
}

// The parameter is unsigned because a plain char may be signed: bytes from 0x80 up would then be
// negative, and non-ASCII letters would count as control characters.
bool is_control(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

} // namespace

bool unquote_git_path(std::string_view line, std::string &bytes) {
  // The length test keeps a lone quote, which is both front and back, from making `size() - 2`
  // wrap around.
  if (line.size() < 2 || line.front() != '"' || line.back() != '"') {
    return false;
  }
  const std::string_view inner = line.substr(1, line.size() - 2);
  bytes.clear();
  bytes.reserve(inner.size());
  std::size_t pos = 0;
  while (pos < inner.size()) {
    const std::size_t special = inner.find_first_of("\"\\", pos);
    if (special == std::string_view::npos) {
      bytes.append(inner.substr(pos));
      break;
    }
    bytes.append(inner.substr(pos, special - pos));
    // Rejects a bare quote and a backslash with nothing after it, so `rest` below has at least one
    // character.
    if (inner[special] == '"' || special + 1 == inner.size()) {
      return false;
    }
    const std::string_view rest = inner.substr(special + 1);
    if (const std::optional<char> byte = escaped_byte(rest[0])) {
      bytes += *byte;
      pos = special + 2;
    } else if (rest.size() >= 3 && rest[0] >= '0' && rest[0] <= '3' && is_octal_digit(rest[1]) &&
               is_octal_digit(rest[2])) {
      // A first digit of at most 3 keeps the value within one byte: \303 gives 3 << 6 | 0 << 3 | 3
      // = 195.
      bytes += static_cast<char>((rest[0] - '0') << 6 | (rest[1] - '0') << 3 | (rest[2] - '0'));
      pos = special + 4;
    } else {
      return false;
    }
  }
  return true;
}

std::string_view listed_path(std::string_view line, std::string &storage) {
  if (line.starts_with('"') && unquote_git_path(line, storage)) {
    if (!is_valid_utf8(storage)) {
      storage = to_utf8_lossy(storage);
    }
    return storage;
  }
  if (is_valid_utf8(line)) {
    return line;
  }
  storage = to_utf8_lossy(line);
  return storage;
}

std::string shown_path(std::string_view line, std::string_view path) {
  // A newline in the decoded path would split the report line; the line as git printed it still
  // has it escaped.
  if (std::none_of(path.begin(), path.end(), [](char c) { return is_control(c); })) {
    return std::string(path);
  }
  return to_utf8_lossy(line);
}

} // namespace ordel
