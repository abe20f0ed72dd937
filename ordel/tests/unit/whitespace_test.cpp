/*
 * Checks that the trim functions strip exactly the Unicode White_Space characters, at the ends of
 * a text only. One table holds characters that must go, the other close neighbours that must stay.
 */
#include "util/whitespace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ordel {
namespace {

// Every character with the White_Space property, as UTF-8.
const std::vector<std::string> k_white_space = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

TEST(Whitespace, TrimsEveryWhiteSpaceCharacter) {
  for (const std::string &space : k_white_space) {
    // The space is doubled in front so that trimming has to repeat, and the one between a and b
    // must survive.
    const std::string text = space + space + "a" + space + "b" + space;
    EXPECT_EQ(trim(text), "a" + space + "b") << text;
    EXPECT_EQ(trim_start(text), "a" + space + "b" + space) << text;
    EXPECT_EQ(trim_end(text), space + space + "a" + space + "b") << text;
    EXPECT_EQ(trim(space + space), "") << text;
  }
}

TEST(Whitespace, KeepsCharactersWithoutTheProperty) {
  // Several differ from a white space character only in their last byte, as E2 80 8B does from E2
  // 80 8A, so matching on leading bytes would fail here.
  const std::vector<std::string> kept = {
      "\xE2\x80\x8B", // U+200B zero width space
      "\xE1\xA0\x8E", // U+180E Mongolian vowel separator
      "\xEF\xBB\xBF", // U+FEFF byte order mark
      "\xE2\x80\x8C", // U+200C
      "\xC2\x84",     // U+0084
      "\xC2\xA1",     // U+00A1
      "\x1F",         "\x08", "x",
  };
  for (const std::string &c : kept) {
    EXPECT_EQ(trim(" " + c + " "), c) << c;
  }
  EXPECT_EQ(trim(""), "");
}

} // namespace
} // namespace ordel
