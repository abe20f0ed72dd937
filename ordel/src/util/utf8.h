// UTF-8 validation and lossy decoding.
#pragma once

#include <string>
#include <string_view>

namespace ordel {

bool is_valid_utf8(std::string_view bytes);

// The bytes with every maximal invalid subsequence replaced by one U+FFFD,
// as is usual Unicode practice. Valid input comes back unchanged.
std::string to_utf8_lossy(std::string_view bytes);

} // namespace ordel
