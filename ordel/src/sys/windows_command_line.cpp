/*
 * Joins arguments into one Windows command line and splits such a line back into arguments. Both
 * directions rest on one rule: backslashes are literal unless their run ends at a double quote.
 * Splitting takes the program name first, where backslashes never escape, and applies the rule
 * only to what follows.
 */
#include "sys/windows_command_line.h"

namespace ordel::sys {

namespace {

bool is_blank(wchar_t c) {
  return c == L' ' || c == L'\t';
}

} // namespace

void append_quoted_argument(std::wstring &line, std::wstring_view arg) {
  // An empty argument needs quotes, or it would vanish from the line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // One backslash before a quote becomes three: two read back as the backslash, the third
      // escapes the quote.
      line.append(2 * backslashes + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    backslashes = 0;
    line += c;
  }
  // The closing quote must not be escaped by the argument's own backslashes.
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

std::wstring build_command_line(std::span<const std::wstring> argv) {
  std::wstring line;
  for (const std::wstring &arg : argv) {
    // Empty only before the first argument, as even an empty argument adds two quotes.
    if (!line.empty()) {
      line += L' ';
    }
    append_quoted_argument(line, arg);
  }
  return line;
}

std::vector<std::wstring> split_command_line(std::wstring_view line) {
  std::vector<std::wstring> args;
  std::size_t pos = 0;
  // The program name.
  if (!line.empty() && line.front() == L'"') {
    const std::size_t end = line.find(L'"', 1);
    // Without a closing quote, the name is the rest of the line.
    args.emplace_back(line.substr(1, end == std::wstring_view::npos ? end : end - 1));
    pos = end == std::wstring_view::npos ? line.size() : end + 1;
  } else {
    while (pos < line.size() && !is_blank(line[pos])) {
      ++pos;
    }
    args.emplace_back(line.substr(0, pos));
  }

  for (;;) {
    while (pos < line.size() && is_blank(line[pos])) {
      ++pos;
    }
    if (pos >= line.size()) {
      return args;
    }
    std::wstring arg;
    bool quoted = false;
    while (pos < line.size() && (quoted || !is_blank(line[pos]))) {
      std::size_t backslashes = 0;
      while (pos < line.size() && line[pos] == L'\\') {
        ++backslashes;
        ++pos;
      }
      if (pos < line.size() && line[pos] == L'"') {
        // Three backslashes and a quote give one backslash and a literal quote; two give one
        // backslash, and the quote is then a delimiter unless doubled inside quotes.
        arg.append(backslashes / 2, L'\\');
        if (backslashes % 2 == 1) {
          arg += L'"';
        } else if (quoted && pos + 1 < line.size() && line[pos + 1] == L'"') {
          arg += L'"';
          ++pos;
        } else {
          quoted = !quoted;
        }
        ++pos;
      } else {
        arg.append(backslashes, L'\\');
        // The run may have stopped at the line's end or at an unquoted blank, which ends the
        // argument.
        if (pos < line.size() && (quoted || !is_blank(line[pos]))) {
          arg += line[pos];
          ++pos;
        }
      }
    }
    args.push_back(std::move(arg));
  }
}

} // namespace ordel::sys
