// The repository's documents as the tests that hold them to the code read
// them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace ordel::test {

// The whole file, or nothing when it cannot be read.
inline std::string read_doc(const std::filesystem::path &path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// `text` with every run of whitespace as one blank, as Markdown reads it.
inline std::string one_line(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\n';
    if (!blank) {
      out += c;
    } else if (!out.empty() && out.back() != ' ') {
      out += ' ';
    }
  }
  return out;
}

// "`a`, `b` and `c`" (with `last` for " and "), or the same without the
// backticks.
template <typename Names>
std::string prose_list(const Names &names, bool code = true, std::string_view last = " and ") {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    out += i == 0 ? "" : i + 1 == names.size() ? std::string(last) : ", ";
    out += code ? "`" + std::string(names[i]) + "`" : std::string(names[i]);
  }
  return out;
}

} // namespace ordel::test
