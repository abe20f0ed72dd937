// Trimming by the Unicode White_Space property (all 25 code points, not
// only ASCII blanks), over UTF-8 text.
#pragma once

#include <string_view>

namespace ordel {

// The text without White_Space characters at its start.
std::string_view trim_start(std::string_view text);

// The text without White_Space characters at its end.
std::string_view trim_end(std::string_view text);

// The text without White_Space characters at either end.
std::string_view trim(std::string_view text);

} // namespace ordel
