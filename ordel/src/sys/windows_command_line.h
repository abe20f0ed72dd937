// The command-line conventions of Windows programs. Kept apart from the
// Windows platform code, so that they are tested on every platform.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ordel::sys {

// Appends `arg` to `line` so that the C runtime's parser gives it back
// unchanged: quoted when it is empty or holds a blank, a tab, a line break
// or a double quote; inside quotes a double quote becomes \" and the
// backslashes before a double quote (or the closing one) are doubled.
void append_quoted_argument(std::wstring &line, std::wstring_view arg);

// The command line for `argv` (program name first): each one quoted, joined
// by single blanks.
std::wstring build_command_line(std::span<const std::wstring> argv);

// Splits a command line the way the C runtime does. The program name ends
// at the first blank or tab, or is taken from between double quotes without
// any escapes. In every later argument, 2n backslashes before a double
// quote give n backslashes and the quote opens or closes a quoted part,
// 2n+1 backslashes give n backslashes and a literal quote, other
// backslashes stand for themselves, and "" inside a quoted part is a
// literal quote.
std::vector<std::wstring> split_command_line(std::wstring_view line);

} // namespace ordel::sys
