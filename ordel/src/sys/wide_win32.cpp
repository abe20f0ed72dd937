#include "sys/wide_win32.h"

#include <windows.h>

#include "sys/path.h"

namespace ordel::sys {

std::wstring to_wide(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string from_wide(std::wstring_view text) {
  if (text.empty()) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

std::wstring full_path(const std::wstring &path) {
  std::wstring full(path.size() + MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) {
      return {};
    }
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);
  }
}

std::wstring to_wide_path(std::string_view path) {
  std::wstring wide = to_wide(path);
  constexpr std::size_t k_longest_plain = MAX_PATH - 12 - 1;
  if (wide.starts_with(L"\\\\?\\")) {
    return wide;
  }
  // The limit is on the full path, which a relative one reaches only with
  // the current directory before it. GetFullPathNameW resolves "." and ".."
  // and turns "/" into "\\" as the file functions would; the "\\?\" form
  // leaves that to the caller.
  const std::wstring full = full_path(wide);
  if (full.empty()) {
    // The file function meets the same fault and reports it.
    return wide;
  }
  if (full.size() <= k_longest_plain) {
    return wide.size() <= k_longest_plain ? wide : full;
  }
  return to_wide(verbatim_path(from_wide(full)));
}

bool is_valid_utf16(std::wstring_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

} // namespace ordel::sys
