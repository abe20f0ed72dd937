// The platform layer's files and directories, on real files.
#include "support/workspace.h"
#include "sys/file.h"
#include "sys/path.h"
#include "sys/sys_error.h"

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
#ifdef _WIN32
  const std::string not_found = sys::os_error(2).text;    // file not found
  const std::string no_directory = sys::os_error(3).text; // path not found
#else
  const std::string not_found = "No such file or directory (os error 2)";
  const std::string no_directory = not_found;
#endif
  EXPECT_FALSE(sys::path_exists(in_root("missing")));
  EXPECT_EQ(sys::read_file(in_root("missing")).error().text, not_found);
  auto written = sys::write_file(in_root("missing/file"), "x");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text, no_directory);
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
}

} // namespace
} // namespace ordel::test
