// The path that one line of a `git ls-files` listing names: git's C-style
// quoting undone, then decoded as UTF-8. Each line is judged on its own, so
// a listing can be taken line by line as it arrives.
#pragma once

#include <string>
#include <string_view>

namespace ordel {

// Undoes git's quoting of a path. A well-formed quoted line begins and ends
// with '"', and between them every '\' starts one of \a \b \t \n \v \f \r
// \" \\ or three octal digits from \000 to \377, and no other '"' stands.
// For such a line, writes the bytes it stands for to `bytes` and returns
// true; for any other line returns false and leaves `bytes` unspecified.
bool unquote_git_path(std::string_view line, std::string &bytes);

// The path of a listed line: a well-formed quoted line unquoted, then, like
// every other line, decoded as UTF-8 with each invalid sequence replaced by
// U+FFFD. A view into `line` when that is the line itself, else into
// `storage`, which it overwrites.
std::string_view listed_path(std::string_view line, std::string &storage);

// How a listed path is shown in a report: as decoded, which is how
// ATTRIBUTION.md names it, unless it holds a control character (U+0000 to
// U+001F, U+007F); then as git printed the line (decoded as UTF-8), so that
// every path keeps a line of its own.
std::string shown_path(std::string_view line, std::string_view path);

} // namespace ordel
