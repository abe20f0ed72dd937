// The files that fake_tool replays a response from: "{key}{suffix}" in
// $FAKE_TOOL_DIR, for each suffix below (fake_tool.cpp says what each
// holds).
#pragma once

namespace ordel::test {

inline constexpr const char *k_response_suffixes[] = {".out",   ".pieces", ".err",  ".flood",
                                                      ".close", ".sleep",  ".late", ".exit"};

} // namespace ordel::test
