// The platform layer's files and directories, on real files.
#include "support/error_texts.h"
#include "support/workspace.h"
#include "sys/file.h"
#include "sys/file_lock.h"
#include "sys/path.h"

namespace ordel::test {
namespace {

using Files = WorkspaceTest;

std::string in_root(std::string_view relative) {
  return sys::join_path(WorkspaceTest::root().string(), relative);
}

TEST_F(Files, WrittenBytesReadBackUnchanged) {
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

TEST_F(Files, FailuresCarryTheSystemDescription) {
  EXPECT_FALSE(sys::path_exists(in_root("missing")));
  EXPECT_EQ(sys::read_file(in_root("missing")).error().text, k_not_found);
  auto written = sys::write_file(in_root("missing/file"), "x");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text, k_path_not_found);
}

TEST_F(Files, DirectoriesAreCreatedWithTheirParents) {
  const std::string dir = in_root("target/a/b");
  ASSERT_TRUE(sys::create_directories(dir));
  ASSERT_TRUE(sys::create_directories(dir)); // already there
  EXPECT_TRUE(fs::is_directory(dir));
  write("file", "");
  EXPECT_FALSE(sys::create_directories(in_root("file/sub")));
}

TEST_F(Files, ReplacementTakesTheManifestsPlace) {
  write("Cargo.toml", "old\n");
  const std::string manifest = in_root("Cargo.toml");
  const std::string temporary = in_root("target/Cargo.toml.ordel-version");
  ASSERT_TRUE(sys::create_directories(sys::parent_or_dot(temporary)));
  ASSERT_TRUE(sys::write_replacement(temporary, "new\n", manifest));
  ASSERT_TRUE(sys::replace_file(temporary, manifest));
  EXPECT_EQ(read(manifest), "new\n");
  EXPECT_FALSE(sys::path_exists(temporary));
  // A stale file at the temporary path is replaced, a directory refused.
  write("target/Cargo.toml.ordel-version", "stale");
  ASSERT_TRUE(sys::write_replacement(temporary, "newer\n", manifest));
  EXPECT_EQ(read(temporary), "newer\n");
  fs::remove(temporary);
  fs::create_directories(temporary);
  EXPECT_FALSE(sys::write_replacement(temporary, "newer\n", manifest));
  EXPECT_TRUE(fs::is_directory(temporary));
  auto missing = sys::replace_file(in_root("target/missing"), manifest);
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().cross_device);
}

TEST_F(Files, NewFilesAreCreatedExclusively) {
  write("taken", "someone's");
  const std::string taken = in_root("taken");
  auto refused = sys::write_new_file(taken, "ours", taken);
  ASSERT_FALSE(refused);
  EXPECT_EQ(read(taken), "someone's");
  const std::string fresh = in_root("fresh");
  ASSERT_TRUE(sys::write_new_file(fresh, "ours", in_root("no model")));
  EXPECT_EQ(read(fresh), "ours");
  ASSERT_TRUE(sys::remove_file(fresh));
  EXPECT_FALSE(sys::path_exists(fresh));
  EXPECT_FALSE(sys::remove_file(fresh));
}

TEST_F(Files, AtomicWritesReplaceTheWholeFile) {
  write("icons/app.ico", std::string(100000, 'x'));
  const std::string path = in_root("icons/app.ico");
  ASSERT_TRUE(sys::write_file_atomically(path, "new"));
  EXPECT_EQ(read(path), "new");
  ASSERT_TRUE(sys::write_file_atomically(in_root("icons/second.ico"), "second"));
  EXPECT_EQ(read(in_root("icons/second.ico")), "second");
  // Nothing temporary is left.
  EXPECT_EQ(listing(root() / "icons"), (std::vector<std::string>{"app.ico", "second.ico"}));
  EXPECT_FALSE(sys::is_special_file(path));
  EXPECT_TRUE(sys::is_special_file(in_root("icons")));
  EXPECT_FALSE(sys::is_special_file(in_root("icons/missing")));
  EXPECT_FALSE(sys::write_file_atomically(in_root("nowhere/app.ico"), "new"));
  EXPECT_FALSE(fs::exists(root() / "nowhere"));
}

// A directory below the root whose path is longer than a Windows path may
// be without the "\\?\" form (MAX_PATH, 260).
std::string deep_dir() {
  std::string relative;
  while (relative.size() < 300) {
    relative += std::string(40, 'd') + '/';
  }
  return in_root(relative + "workspace");
}

TEST_F(Files, EveryOperationWorksBeyondTheWindowsPathLimit) {
  const std::string dir = deep_dir();
  ASSERT_TRUE(sys::create_directories(sys::join_path(dir, "target")));
  const std::string manifest = sys::join_path(dir, "Cargo.toml");
  ASSERT_TRUE(sys::write_file(manifest, "old\n"));
  EXPECT_EQ(sys::read_text_file(manifest).value(), "old\n");
  EXPECT_TRUE(sys::path_exists(manifest));
  EXPECT_FALSE(sys::is_special_file(manifest));
  EXPECT_TRUE(sys::same_file(manifest, sys::join_path(dir, "target/../Cargo.toml")));
  EXPECT_EQ(sys::resolve_links(manifest).value(), manifest);
  EXPECT_EQ(sys::canonical_path(manifest),
            sys::canonical_path(sys::join_path(dir, "./Cargo.toml")));
  EXPECT_TRUE(sys::canonical_path(manifest).value().ends_with("Cargo.toml"));

  const std::string temporary = sys::join_path(dir, "target/Cargo.toml.ordel-version");
  ASSERT_TRUE(sys::write_replacement(temporary, "new\n", manifest));
  ASSERT_TRUE(sys::replace_file(temporary, manifest));
  ASSERT_TRUE(sys::write_file_atomically(manifest, "newer\n"));
  EXPECT_EQ(read(manifest), "newer\n");
  EXPECT_EQ(sys::regular_files_in(dir).value(), std::vector<std::string>{"Cargo.toml"});
  const std::string lock_file = sys::join_path(dir, "target/ordel-version.lock");
  EXPECT_TRUE(sys::FileLock::acquire(dir, lock_file));
  ASSERT_TRUE(sys::remove_file(manifest));
  EXPECT_FALSE(sys::path_exists(manifest));
}

} // namespace
} // namespace ordel::test
