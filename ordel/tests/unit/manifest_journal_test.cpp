#include "release/manifest_journal.h"

#include <gtest/gtest.h>

namespace ordel {
namespace {

// A journal reads back as written, texts with any bytes included, and every
// text cut short of it or longer reads as none, as do other files.
TEST(ManifestJournal, ReadsWholeJournalsOnly) {
  const Journal journal{"/w",
                        "0.4.0",
                        {{"crates/a b/Cargo.toml",
                          {std::string("[package]") + '\0' + "\r\n12:x", "bridged"},
                          std::string("final") + '\0'},
                         {"Cargo.toml", {""}, "root"}}};
  const std::string text = journal_text(journal);
  EXPECT_EQ(read_journal(text), journal);
  for (std::size_t size = 0; size < text.size(); ++size) {
    EXPECT_FALSE(read_journal(text.substr(0, size))) << size;
  }
  EXPECT_FALSE(read_journal(text + "x"));
  EXPECT_FALSE(read_journal("0" + text));
  EXPECT_FALSE(read_journal("[workspace]\n"));
  EXPECT_FALSE(read_journal("999999999999999999999999:"));
  const Journal empty{"/w", "0.1.0", {}};
  EXPECT_EQ(read_journal(journal_text(empty)), empty);
}

TEST(ManifestJournal, TagsAndPaths) {
  EXPECT_EQ(checkout_tag("/w").size(), 16U);
  EXPECT_NE(checkout_tag("/w"), checkout_tag("/w2"));
  EXPECT_EQ(checkout_tag("/w"), checkout_tag("/w"));
  for (const char *plain : {"Cargo.toml", "crates/a b/Cargo.toml"}) {
    EXPECT_TRUE(is_plain_relative_path(plain)) << plain;
  }
  for (const char *other :
       {"", "/etc/passwd", "../Cargo.toml", "a/../../b", "a//b", "./a", "a/", "C:/x", "a\\..\\b"}) {
    EXPECT_FALSE(is_plain_relative_path(other)) << other;
  }
}

} // namespace
} // namespace ordel
