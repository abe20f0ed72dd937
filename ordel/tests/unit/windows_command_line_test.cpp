/*
 * Checks the quoting of Windows command line arguments and the splitting of a line back into them.
 * Quoting is tested alone, then building and splitting as a round trip, then splitting on lines
 * that the builder would not write.
 */
#include "sys/windows_command_line.h"

#include <gtest/gtest.h>

namespace ordel::sys {
namespace {

// Keeps one char for each wide character, so only ASCII text comes through intact.
std::string narrow(const std::wstring &text) {
  return std::string(text.begin(), text.end());
}

TEST(WindowsCommandLine, QuotesOnlyWhatNeedsIt) {
  const std::vector<std::pair<std::wstring, std::wstring>> cases = {
      {L"plain", L"plain"},
      {L"", LR"("")"},
      {L"with space", LR"("with space")"},
      {L"tab\there", L"\"tab\there\""},
      {L"line\nbreak", L"\"line\nbreak\""},
      {LR"(quote"d)", LR"("quote\"d")"},
      {LR"(back\slash\)", LR"(back\slash\)"},
      {LR"(\\server\share)", LR"(\\server\share)"},
      {LR"(trailing \)", LR"("trailing \\")"},
      {LR"(trailing \\)", LR"("trailing \\\\")"},
      {LR"(a\"b)", LR"("a\\\"b")"},
      {LR"(a\\"b c)", LR"("a\\\\\"b c")"},
      {LR"(C:\Program Files\)", LR"("C:\Program Files\\")"},
  };
  for (const auto &[arg, quoted] : cases) {
    std::wstring line;
    append_quoted_argument(line, arg);
    EXPECT_EQ(narrow(line), narrow(quoted)) << narrow(arg);
  }
}

TEST(WindowsCommandLine, SplittingUndoesBuilding) {
  const std::vector<std::vector<std::wstring>> cases = {
      {L"prog"},
      {L"C:\\Program Files\\cargo.exe", L"fmt", L"--all", L"--", L"--check"},
      {L"prog", L"", L"", L"x"},
      {L"prog", L"with space", L"quote\"d", L"\"", L"\"\"", L"back\\slash\\", L"\\"},
      {L"prog", L"\\\\\"", L"a b\\\\", L"\t", L"\u00e9t\u00e9 \U0001F3B5"},
  };
  for (const auto &argv : cases) {
    const std::wstring line = build_command_line(argv);
    EXPECT_EQ(split_command_line(line), argv) << narrow(line);
  }
}

TEST(WindowsCommandLine, SplitsAsTheCRuntimeDoes) {
  // The program name ends at its closing quote, so the x right after it starts a new argument.
  // Later, three backslashes and a quote give one backslash and a literal quote; two and a quote
  // give one backslash and open a quoted part. A doubled quote inside quotes stands for one.
  const std::vector<std::pair<std::wstring, std::vector<std::wstring>>> cases = {
      {LR"(prog a  b)", {L"prog", L"a", L"b"}},
      {LR"("C:\a b\prog.exe"x y)", {L"C:\\a b\\prog.exe", L"x", L"y"}},
      {LR"(C:\dir\prog.exe "unterminated)", {L"C:\\dir\\prog.exe", L"unterminated"}},
      {LR"(prog a"b c"d)", {L"prog", L"ab cd"}},
      {LR"(prog a\\\b a\\\"b a\\"b c")", {L"prog", LR"(a\\\b)", LR"(a\"b)", LR"(a\b c)"}},
      {LR"(prog "a""b" "")", {L"prog", LR"(a"b)", L""}},
      {L"prog\t x \t", {L"prog", L"x"}},
  };
  for (const auto &[line, argv] : cases) {
    EXPECT_EQ(split_command_line(line), argv) << narrow(line);
  }
}

} // namespace
} // namespace ordel::sys
