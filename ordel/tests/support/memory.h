// How much memory the test process has used.
#pragma once

#include <cstddef>

namespace ordel::test {

// The largest resident set size that the process has had so far, in bytes.
std::size_t peak_resident_bytes();

// AddressSanitizer holds on to freed memory for a while, so a test of memory
// use must allow for more.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool k_address_sanitizer = true;
#elif defined(__has_feature)
inline constexpr bool k_address_sanitizer = __has_feature(address_sanitizer);
#else
inline constexpr bool k_address_sanitizer = false;
#endif

} // namespace ordel::test
