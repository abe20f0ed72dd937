#include "release/manifest_journal.h"

#include <gtest/gtest.h>

namespace ordel {
namespace {

// A journal reads back as written, and every text cut short of it (a write
// that a kill interrupted) reads as none, as do other files.
TEST(ManifestJournal, ReadsWholeJournalsOnly) {
  const Journal journal{
      "1.4.0-rc.1",
      {{"/w/target/Cargo.toml.ordel-version-0123456789abcdef", "/w/crates/a b/Cargo.toml"},
       {"/w/Cargo.toml.ordel-version-fedcba9876543210", "/w/Cargo.toml"}}};
  const std::string text = journal_text(journal);
  const std::optional<Journal> read = read_journal(text);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->version, journal.version);
  EXPECT_EQ(read->renames, journal.renames);
  for (std::size_t size = 0; size < text.size(); ++size) {
    EXPECT_FALSE(read_journal(text.substr(0, size))) << size;
  }
  EXPECT_FALSE(read_journal(text + "x"));
  EXPECT_FALSE(read_journal(text + '\0'));
  EXPECT_FALSE(read_journal("[workspace]\n"));

  const std::optional<Journal> empty = read_journal(journal_text({"0.1.0", {}}));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->renames.empty());
}

} // namespace
} // namespace ordel
