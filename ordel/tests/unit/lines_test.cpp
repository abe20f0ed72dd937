#include "util/lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ordel {
namespace {

std::vector<std::string> whole_lines(std::string_view text) {
  std::vector<std::string> lines;
  for_each_line(text, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

// The lines of `text` fed to a splitter in pieces that end at `cuts`
// (ascending; equal cuts make empty pieces).
std::vector<std::string> split_lines(std::string_view text, const std::vector<std::size_t> &cuts) {
  std::vector<std::string> lines;
  const auto keep = [&](std::string_view line) { lines.emplace_back(line); };
  LineSplitter splitter;
  std::size_t from = 0;
  for (const std::size_t cut : cuts) {
    splitter.feed(text.substr(from, cut - from), keep);
    from = cut;
  }
  splitter.feed(text.substr(from), keep);
  splitter.finish(keep);
  return lines;
}

TEST(LineSplitter, AnyCuttingGivesTheLinesOfTheWhole) {
  const std::vector<std::string> texts = {
      "",    "a",        "\n",          "\r\n",         "a\n",   "a\r",
      "\r",  "a\r\r\n",  "\n\n\r\n\nx", "ab\r\ncd\nef", "x\n\n", "one\r\ntwo\r\nthree\r\n",
      "\ra", "a\rb\r\nc"};
  for (const std::string &text : texts) {
    const std::vector<std::string> expected = whole_lines(text);
    for (std::size_t i = 0; i <= text.size(); ++i) {
      for (std::size_t j = i; j <= text.size(); ++j) {
        ASSERT_EQ(split_lines(text, {i, j}), expected) << text << " cut at " << i << ", " << j;
      }
    }
    std::vector<std::size_t> every_byte;
    for (std::size_t i = 1; i < text.size(); ++i) {
      every_byte.push_back(i);
    }
    EXPECT_EQ(split_lines(text, every_byte), expected) << text << " byte by byte";
  }
  // What the whole gives, for the record: a CR is removed only before an LF.
  EXPECT_EQ(whole_lines("ab\r\ncd\nef"), (std::vector<std::string>{"ab", "cd", "ef"}));
  EXPECT_EQ(whole_lines("a\rb\r\nc\r"), (std::vector<std::string>{"a\rb", "c\r"}));
}

} // namespace
} // namespace ordel
