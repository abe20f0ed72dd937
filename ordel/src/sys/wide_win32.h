// UTF-8 inside, UTF-16 at the Windows API. Windows platform code only.
#pragma once

#include <string>
#include <string_view>

namespace ordel::sys {

// The UTF-16 form of `text`; invalid UTF-8 becomes U+FFFD.
std::wstring to_wide(std::string_view text);

// The UTF-8 form of `text`; each unpaired surrogate becomes U+FFFD.
std::string from_wide(std::wstring_view text);

// The full path of `path` as GetFullPathNameW gives it: absolute, "." and
// ".." resolved, "\" throughout; empty when the system refuses it.
std::wstring full_path(const std::wstring &path);

// The UTF-16 form of a path for the file functions of the Windows API. One
// whose full path is as long as their limit (MAX_PATH, less room for an 8.3
// name where a directory is made), relative or not, is given as its full
// path in the "\\?\" form, which they take up to about 32,767 characters.
std::wstring to_wide_path(std::string_view path);

// True when `text` holds no unpaired surrogate.
bool is_valid_utf16(std::wstring_view text);

} // namespace ordel::sys
