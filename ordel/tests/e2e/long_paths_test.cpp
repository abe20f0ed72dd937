// The platform layer on paths longer than a Windows path may be without the
// "\\?\" form (MAX_PATH, 260 characters): a deep workspace root.
#include <algorithm>

#include "support/workspace.h"
#include "sys/file.h"
#include "sys/file_lock.h"
#include "sys/path.h"
#include "sys/process.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace ordel::test {
namespace {

// Wine's GetFinalPathNameByHandleW fails beyond MAX_PATH whatever the
// buffer (ERROR_MORE_DATA), where Windows answers; Wine's ntdll tells
// itself apart by an export of its own.
bool under_wine() {
#ifdef _WIN32
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

class LongPaths : public WorkspaceTest {
protected:
  void TearDown() override {
    // Entry by entry, deepest first: the harness clears the workspace with
    // the C runtime's directory listing, which on Windows cannot open a
    // directory this deep.
    std::sort(m_made.begin(), m_made.end(), [](const fs::path &a, const fs::path &b) {
      return a.native().size() > b.native().size();
    });
    for (const fs::path &path : m_made) {
      std::error_code ignored;
      fs::remove(path, ignored);
    }
    WorkspaceTest::TearDown();
  }

  // `relative` below the root; TearDown() removes it, with each of its
  // components below the root.
  fs::path below_root(const fs::path &relative) {
    fs::path path = root();
    for (const fs::path &part : relative) {
      path /= part;
      if (std::find(m_made.begin(), m_made.end(), path) == m_made.end()) {
        m_made.push_back(path);
      }
    }
    return path;
  }

  // `relative` below a directory whose path is longer than 260 characters.
  fs::path deep(const fs::path &relative) {
    return below_root(fs::path(std::string(200, 'd')) / std::string(80, 'e') / relative);
  }

private:
  std::vector<fs::path> m_made;
};

TEST_F(LongPaths, EveryFileOperationWorks) {
  const std::string dir = deep("workspace").string();
  const std::string target = deep("workspace/target").string();
  const std::string manifest = deep("workspace/Cargo.toml").string();
  const std::string temporary = deep("workspace/target/Cargo.toml.ordel-version").string();
  const std::string lock_file = deep("workspace/target/ordel-version.lock").string();
  ASSERT_GT(manifest.size(), 300u);

  ASSERT_TRUE(sys::create_directories(target));
  ASSERT_TRUE(sys::write_file(manifest, "old\n"));
  EXPECT_EQ(sys::read_text_file(manifest).value(), "old\n");
  EXPECT_TRUE(sys::path_exists(manifest));
  EXPECT_FALSE(sys::is_special_file(manifest));
  EXPECT_TRUE(sys::is_special_file(target));
  EXPECT_TRUE(sys::same_file(manifest, sys::join_path(target, "../Cargo.toml")));
  EXPECT_EQ(sys::resolve_links(manifest).value(), manifest);
  if (!under_wine()) {
    const std::optional<std::string> canonical = sys::canonical_path(manifest);
    ASSERT_TRUE(canonical);
    EXPECT_TRUE(fs::equivalent(*canonical, manifest)) << *canonical;
    EXPECT_EQ(sys::canonical_path(sys::join_path(target, "../Cargo.toml")), canonical);
  }

  ASSERT_TRUE(sys::write_new_file(temporary, "new\n", manifest));
  ASSERT_TRUE(sys::replace_file(temporary, manifest));
  EXPECT_EQ(read(manifest), "new\n");
  ASSERT_TRUE(sys::write_file_atomically(manifest, "newer\n"));
  EXPECT_EQ(read(manifest), "newer\n");
  EXPECT_EQ(sys::regular_files_in(dir).value(), std::vector<std::string>{"Cargo.toml"});
  EXPECT_TRUE(sys::FileLock::acquire(dir, lock_file));
}

// A relative path is as long as its full path: one that the current
// directory takes past 260 characters works as an absolute one does.
TEST_F(LongPaths, RelativePathsCountWithTheCurrentDirectory) {
  const std::size_t root_length = root().string().size();
  ASSERT_LT(root_length, 200u) << "a current directory of up to 258 characters is wanted";
  const fs::path base = below_root(std::string(240 - root_length, 'c'));
  fs::create_directories(base);
  const fs::path relative = fs::path(std::string(40, 'e')) / std::string(40, 'f');
  below_root(base.filename() / relative / "Cargo.toml");
  const std::string dir = relative.string();
  const std::string manifest = (relative / "Cargo.toml").string();
  const fs::path before = fs::current_path();
  fs::current_path(base);
  ASSERT_TRUE(sys::create_directories(dir));
  ASSERT_TRUE(sys::write_file(manifest, "old\n"));
  EXPECT_EQ(sys::read_text_file(manifest).value(), "old\n");
  EXPECT_TRUE(sys::path_exists(manifest));
  EXPECT_FALSE(sys::is_special_file(manifest));
  EXPECT_TRUE(sys::write_file_atomically(manifest, "new\n"));
  EXPECT_EQ(sys::regular_files_in(dir).value(), std::vector<std::string>{"Cargo.toml"});
  fs::current_path(before);
  EXPECT_EQ(read(base / relative / "Cargo.toml"), "new\n");
}

// On Windows a process's current directory holds at most 260 characters:
// a deeper one reaches the child by its short name.
TEST_F(LongPaths, ChildRunsInTheDirectory) {
  const fs::path dir = deep("workspace");
  fs::create_directories(dir);
  auto status = sys::run_inherited(sys::Command{"cargo", {"metadata"}, dir.string()});
  ASSERT_TRUE(status) << status.error().text;
  EXPECT_TRUE(status->success());
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_TRUE(fs::equivalent(calls()[0].working_dir, dir)) << calls()[0].working_dir;
}

// A directory too deep even by its short name: each component here is one.
// The start is refused as CreateProcessW refuses it, in ordel's own line.
TEST_F(LongPaths, ChildInADirectoryTooDeepEvenByItsShortNameIsRefused) {
#ifndef _WIN32
  GTEST_SKIP() << "POSIX sets no limit on a working directory";
#else
  fs::path relative;
  for (int i = 0; i < 24; ++i) {
    relative /= "dddddddd.ddd";
  }
  const fs::path dir = below_root(relative / "workspace");
  fs::create_directories(dir);
  const std::string refusal = sys::os_error(ERROR_DIRECTORY).text;
  auto status = sys::run_inherited(sys::Command{"cargo", {"metadata"}, dir.string()});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text, refusal);
  const ScopedEnv package_dir("ORDEL_E2E_PACKAGE_DIR", (dir / "ordel").string());
  EXPECT_EQ(ordel({"parity"}), (Outcome{"", "ordel: " + refusal + "\n", 1}));
  EXPECT_TRUE(calls().empty());
#endif
}

} // namespace
} // namespace ordel::test
