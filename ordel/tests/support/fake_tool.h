// What the tests and fake_tool (fake_tool.cpp, which says what each
// response file holds) agree on.
#pragma once

#include <cstddef>
#include <string>

namespace ordel::test {

// The files that fake_tool replays a response from: "{key}{suffix}" in
// $FAKE_TOOL_DIR, for each suffix.
inline constexpr const char *k_response_suffixes[] = {".out",   ".pieces", ".err",  ".flood",
                                                      ".close", ".sleep",  ".late", ".exit"};

// What a ".late" response of `count` bytes writes: "abc...z" repeated.
inline std::string letters(std::size_t count) {
  std::string text(count, '\0');
  for (std::size_t i = 0; i < count; ++i) {
    text[i] = static_cast<char>('a' + i % 26);
  }
  return text;
}

} // namespace ordel::test
