// UTF-8 validation and lossy decoding.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ordel {

bool is_valid_utf8(std::string_view bytes);

// The offset of the first byte at which `bytes` stops being well-formed
// UTF-8: a byte that cannot begin a sequence, or the first byte that cannot
// continue the sequence before it (bytes.size() when the input ends inside
// it). Nothing when all of it is valid.
std::optional<std::size_t> utf8_error_offset(std::string_view bytes);

// The bytes with every maximal invalid subsequence replaced by one U+FFFD,
// as is usual Unicode practice. Valid input comes back unchanged.
std::string to_utf8_lossy(std::string_view bytes);

} // namespace ordel
