// The platform layer's files and directories, on real files.
#include <set>

#include "support/error_texts.h"
#include "support/workspace.h"
#include "sys/file.h"
#include "sys/path.h"
#include "util/hex.h"

namespace ordel::test {
namespace {

using Files = WorkspaceTest;

// Gives the path as a string built by sys::join_path, so the tests hand the platform layer paths
// that it joined itself; the root is the fixture's workspace directory.
std::string in_root(std::string_view relative) {
  return sys::join_path(WorkspaceTest::root().string(), relative);
}

TEST_F(Files, WrittenBytesReadBackUnchanged) {
  // The length is passed because a bare literal would end at the NUL, leaving only "a". CR LF
  // would show up any newline translation, and 0xFF can't occur in UTF-8, so the same file must
  // read back as bytes yet be refused as text.
  const std::string bytes("a\0b\r\n\xFF\n", 7);
  const std::string path = in_root("data.bin");
  ASSERT_TRUE(sys::write_file(path, bytes));
  ASSERT_TRUE(sys::write_file(path, bytes)); // truncates
  auto read = sys::read_file(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, bytes);
  EXPECT_TRUE(sys::path_exists(path));
  EXPECT_EQ(sys::read_text_file(path).error().text, "stream did not contain valid UTF-8");
}

// Only as much of a file is read as is wanted, asked before each read;
// the file is still opened when nothing is wanted.
TEST_F(Files, ReadsOnlyTheBytesWanted) {
  const std::string path = in_root("data.bin");
  std::string bytes;
  // Running numbers make the content differ from place to place, so a chunk that was skipped or
  // read twice would not compare equal.
  for (int i = 0; bytes.size() < 200000; ++i) {
    bytes += std::to_string(i) + ' ';
  }
  ASSERT_TRUE(sys::write_file(path, bytes));
  std::vector<std::size_t> asked;
  // Builds the callback that says how many more bytes are wanted, given all those read so far; 0
  // ends the reading. The size test keeps the unsigned subtraction from wrapping once enough is
  // there.
  const auto first = [&asked](std::size_t count) {
    return [&asked, count](std::string_view read) -> std::uint64_t {
      asked.push_back(read.size());
      return read.size() < count ? count - read.size() : 0;
    };
  };
  EXPECT_EQ(sys::read_file_start(path, first(10)).value(), bytes.substr(0, 10));
  // With 10 wanted, the callback sees 0 bytes and answers 10, then sees 10 and answers 0. This
  // check has to come before the next reads, which append to the same vector.
  EXPECT_EQ(asked, (std::vector<std::size_t>{0, 10}));
  EXPECT_EQ(sys::read_file_start(path, first(150000)).value(), bytes.substr(0, 150000));
  EXPECT_EQ(sys::read_file_start(path, first(0)).value(), "");
  // More is wanted than the file holds, so its end stops the reading, without an error.
  EXPECT_EQ(sys::read_file_start(path, first(300000)).value(), bytes);
  EXPECT_EQ(sys::read_file_start(in_root("missing"), first(0)).error().text, k_not_found);
#ifndef _WIN32
  // A device that never ends.
  EXPECT_EQ(sys::read_file_start("/dev/zero", first(100000)).value(), std::string(100000, '\0'));
#endif
}

TEST_F(Files, FailuresCarryTheSystemDescription) {
  EXPECT_FALSE(sys::path_exists(in_root("missing")));
  EXPECT_EQ(sys::read_file(in_root("missing")).error().text, k_not_found);
  // Here a directory on the way is missing, not the file itself; Windows has a separate error for
  // that, hence the other constant.
  auto written = sys::write_file(in_root("missing/file"), "x");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text, k_path_not_found);
}

TEST_F(Files, DirectoriesAreCreatedWithTheirParents) {
  const std::string dir = in_root("target/a/b");
  ASSERT_TRUE(sys::create_directories(dir));
  ASSERT_TRUE(sys::create_directories(dir)); // already there
  EXPECT_TRUE(fs::is_directory(dir));
  // A plain file standing where a parent directory is needed makes the creation fail.
  write("file", "");
  EXPECT_FALSE(sys::create_directories(in_root("file/sub")));
}

TEST_F(Files, ReplacementTakesTheManifestsPlace) {
  write("Cargo.toml", "old\n");
  const std::string manifest = in_root("Cargo.toml");
  const std::string temporary = in_root("target/Cargo.toml.ordel-version");
  ASSERT_TRUE(sys::create_directories(sys::parent_or_dot(temporary)));
  ASSERT_TRUE(sys::write_new_file(temporary, "new\n", manifest));
  ASSERT_TRUE(sys::replace_file(temporary, manifest));
  EXPECT_EQ(read(manifest), "new\n");
  EXPECT_FALSE(sys::path_exists(temporary));
  // A missing source is a failure too, but must not be reported as a move between file systems.
  auto missing = sys::replace_file(in_root("target/missing"), manifest);
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().cross_device);
}

TEST_F(Files, NewFilesAreCreatedExclusively) {
  write("taken", "someone's");
  const std::string taken = in_root("taken");
  // An existing file is refused and keeps its content, even when it is also passed as the model.
  auto refused = sys::write_new_file(taken, "ours", taken);
  ASSERT_FALSE(refused);
  EXPECT_EQ(read(taken), "someone's");
  fs::create_directories(root() / "folder");
  EXPECT_FALSE(sys::write_new_file(in_root("folder"), "ours", taken));
  EXPECT_TRUE(fs::is_empty(root() / "folder"));
  const std::string fresh = in_root("fresh");
  // A model that does not exist does not prevent the creation.
  ASSERT_TRUE(sys::write_new_file(fresh, "ours", in_root("no model")));
  EXPECT_EQ(read(fresh), "ours");
  ASSERT_TRUE(sys::remove_file(fresh));
  EXPECT_FALSE(sys::path_exists(fresh));
  EXPECT_FALSE(sys::remove_file(fresh));
}

TEST_F(Files, AtomicWritesReplaceTheWholeFile) {
  // The old content is far longer than the new, so any tail left over from it would show.
  write("icons/app.ico", std::string(100000, 'x'));
  const std::string path = in_root("icons/app.ico");
  ASSERT_TRUE(sys::write_file_atomically(path, "new"));
  EXPECT_EQ(read(path), "new");
  ASSERT_TRUE(sys::write_file_atomically(in_root("icons/second.ico"), "second"));
  EXPECT_EQ(read(in_root("icons/second.ico")), "second");
  // Nothing temporary is left.
  EXPECT_EQ(listing(root() / "icons"), (std::vector<std::string>{"app.ico", "second.ico"}));
  // A directory counts as special; a regular file and a missing path do not.
  EXPECT_FALSE(sys::is_special_file(path));
  EXPECT_TRUE(sys::is_special_file(in_root("icons")));
  EXPECT_FALSE(sys::is_special_file(in_root("icons/missing")));
  EXPECT_FALSE(sys::write_file_atomically(in_root("nowhere/app.ico"), "new"));
  EXPECT_FALSE(fs::exists(root() / "nowhere"));
}

TEST_F(Files, UniqueNamesAreNeverRepeated) {
  std::set<std::string> names;
  for (int i = 0; i < 1000; ++i) {
    const std::string name = sys::unique_file_name(".ordel-", ".tmp");
    ASSERT_EQ(name.size(), 7u + 16u + 4u) << name;
    EXPECT_TRUE(name.starts_with(".ordel-") && name.ends_with(".tmp")) << name;
    // The prefix fills positions 0 to 6, so the search starts at 7; the first character that is no
    // hex digit must be the dot of ".tmp", at 23.
    EXPECT_EQ(name.find_first_not_of(k_hex_digits, 7), 7u + 16u) << name;
    names.insert(name);
  }
  // The set drops duplicates, so one repeated name would leave 999.
  EXPECT_EQ(names.size(), 1000u);
}

} // namespace
} // namespace ordel::test
