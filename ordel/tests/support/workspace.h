// The end-to-end fixture: a workspace of its own for every test, laid out
// afresh, fake tools on PATH, and runs of the built programs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/expected.h"
#include "support/launch.h"

namespace ordel::test {

namespace fs = std::filesystem;

#ifdef _WIN32
inline constexpr char k_exe_suffix[] = ".exe";
inline constexpr char k_path_list_separator = ';';
#else
inline constexpr char k_exe_suffix[] = "";
inline constexpr char k_path_list_separator = ':';
#endif

// Whether a directory on PATH holds the program `name`.
bool on_path(const std::string &name);

// A fresh directory on another file system than the workspace root (a
// tmpfs), or empty when there is none.
fs::path other_file_system();

// Makes `home` a cargo home whose crates come from the directory registry
// that the tests are configured with (Debian's, CRATE_REGISTRY_DIR), as
// crates.io cannot be reached from here; with none configured, crates.io.
void use_crate_registry(const fs::path &home);

// One run of a fake tool, as it recorded itself.
struct Call {
  std::string program;
  std::string working_dir;
  std::vector<std::string> args;

  // The arguments joined by blanks.
  std::string line() const;

  bool operator==(const Call &) const = default;
};

// How a failed expectation shows them.
void PrintTo(const Outcome &outcome, std::ostream *os);
void PrintTo(const Call &call, std::ostream *os);

// Sets or unsets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
  ScopedEnv(std::string name, const std::optional<std::string> &value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
  std::string m_name;
  std::optional<std::string> m_old;
};

class WorkspaceTest : public ::testing::Test {
public:
  void SetUp() override;
  void TearDown() override;

  // The workspace root of the running case, a directory of its own that the
  // test build of ordel works on (ORDEL_E2E_PACKAGE_DIR, set by SetUp).
  static fs::path root();
  // A directory outside the workspace, where programs are started.
  static fs::path elsewhere();
  // The directory of fake tools, first on PATH.
  static fs::path tools();
  // The directory that the fake tools log to and read responses from.
  static fs::path fake_dir();

  // Writes a file below the workspace root, creating its directories.
  static void write(const fs::path &relative, const std::string &content);
  static std::string read(const fs::path &path);

  // The program file `name` in tools() (with ".exe" on Windows).
  static fs::path tool(const std::string &name);
  // Puts a copy of the fake tool into tools() under `name`; returns its path.
  static fs::path install_fake(const std::string &name);
  // Sets the response of a fake tool for `key` ("cargo", "cargo-fmt", ...),
  // in place of every response file that the key had.
  static void respond(const std::string &key, const std::string &out, const std::string &err = "",
                      const std::string &exit = "0");
  // Has the fake `program`'s metadata name a workspace of the root manifest
  // alone, as `cargo metadata` would.
  static void respond_root_metadata(const std::string &program = "cargo");
  static void respond_file(const std::string &file, const std::string &content);
  // Removes every response file of `key`.
  static void clear_responses(const std::string &key);
  // Forgets every response and every call of the fake tools.
  static void reset_fakes();
  static std::vector<Call> calls();

  // Runs the test build of ordel with `args` in `cwd` (elsewhere() when
  // empty), standard input from the null device, both outputs captured.
  static Outcome ordel(const std::vector<std::string> &args, const fs::path &cwd = {});
  // The same for `program`, a path or a name to look for on PATH.
  static Outcome run(const fs::path &program, const std::vector<std::string> &args,
                     const fs::path &cwd = {});

private:
  std::optional<std::string> m_path;
};

// Real git in place of the fake one for the lifetime of the object,
// isolated from the configuration of whoever runs the tests, with a fixed
// author and committer. Construct it after WorkspaceTest::SetUp.
class IsolatedGit {
public:
  IsolatedGit();

  // Runs git in the workspace root; a failing run fails the test.
  static void run(const std::vector<std::string> &args);

private:
  std::list<ScopedEnv> m_env;
};

// The names of the entries in `dir`, sorted.
std::vector<std::string> listing(const fs::path &dir);

} // namespace ordel::test
