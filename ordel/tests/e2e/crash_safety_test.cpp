// `ordel version set` killed at random moments never leaves a half-written
// or lost manifest, one killed at any of its renames is finished by the
// next set, and sets take turns whatever becomes of `target`.
#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <thread>

#include "support/workspace.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace ordel::test {
namespace {

using CrashSafety = WorkspaceTest;

#ifndef _WIN32

std::string manifest_with(const std::string &version) {
  return "[workspace]\r\nmembers = [\"crates/*\"]\r\n\r\n[workspace.package]\r\nversion = \"" +
         version + "\"\r\nedition = \"2021\"\r\n# " + std::string(4096, '~') + "\r\n";
}

// Starts ordel with `args` in a process group of its own, with its
// standard streams on the null device, waits `delay` and kills the whole
// group. True when the kill ended ordel; false when it had already ended on
// its own.
bool run_and_kill(const std::vector<std::string> &args, std::chrono::microseconds delay) {
  std::optional<Launched> started = Launched::start({.program = ORDEL_E2E_PATH,
                                                     .args = args,
                                                     .cwd = WorkspaceTest::elsewhere(),
                                                     .out = Sink::null,
                                                     .err = Sink::null,
                                                     .own_group = true});
  if (!started) {
    return false;
  }
  std::this_thread::sleep_for(delay);
  started->kill();
  return started->finish().signal == k_kill_signal;
}

// How many times cargo's update has been started; its metadata, asked for
// before the manifest is replaced, does not count.
std::size_t updates_started() {
  std::ifstream log(WorkspaceTest::fake_dir() / "calls.log", std::ios::binary);
  std::size_t count = 0;
  for (std::string line; std::getline(log, line);) {
    count += line.find("\x1fupdate\x1f") != std::string::npos;
  }
  return count;
}

// Each run is killed, together with the cargo it may have started, at a
// moment drawn from its own slice of the length of an undisturbed run, so
// that the early moments, before the manifest is replaced, are always among
// them however short that stretch is next to cargo's. The manifest must then
// be the whole old or the whole new text (the new one once cargo has
// started), and the next run starts from what is left, temporary files of
// killed runs included.
TEST_F(CrashSafety, VersionSetKilledAtAnyMomentLeavesAWholeManifest) {
  respond_root_metadata();
  respond_file("cargo.sleep", "20");
  const std::string old_value = "0.3.0";
  const std::string new_value = "1.4.0-rc.1";
  write("Cargo.toml", manifest_with(old_value));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(ordel({"version", "set", new_value}).status, 0);
  const auto undisturbed = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> within_slice(0.0, 1.0);
  const double span = static_cast<double>(undisturbed.count()) * 5 / 4;
  const int runs = 60;
  int kept_old = 0;
  int killed_in_cargo = 0;
  for (int run = 0; run < runs; ++run) {
    const std::string old_text = read(root() / "Cargo.toml");
    const std::string &value = old_text == manifest_with(old_value) ? new_value : old_value;
    const std::string new_text = manifest_with(value);
    const std::size_t updates = updates_started();
    const std::chrono::microseconds delay(
        static_cast<long>(span * (run + within_slice(random)) / runs));
    const bool killed = run_and_kill({"version", "set", value}, delay);
    const bool cargo_started = updates_started() > updates;

    const std::string text = read(root() / "Cargo.toml");
    ASSERT_TRUE(text == new_text || (text == old_text && killed && !cargo_started))
        << "run " << run << " killed after " << delay.count() << " us";
    kept_old += text == old_text;
    killed_in_cargo += killed && cargo_started;
  }
  // The moments spread over the whole run: before the manifest was replaced
  // and while cargo ran.
  EXPECT_GT(kept_old, 0);
  EXPECT_GT(killed_in_cargo, 0);

  const Outcome last = ordel({"version", "set", "2.0.0"});
  EXPECT_EQ(last.status, 0) << last.err;
  EXPECT_EQ(read(root() / "Cargo.toml"), manifest_with("2.0.0"));
}

// A set waits for the one that holds the lock, also when `target`, where
// cargo keeps its builds, is removed meanwhile (`cargo clean`): the
// updates of the two runs come one after the other.
TEST_F(CrashSafety, ASetWaitsForAnotherWhenTargetIsRemoved) {
  const fs::path noted = fake_dir() / "updates.log";
  const fs::path cargo = tools() / "slow-cargo";
  std::ofstream(cargo) << "#!/bin/sh\n[ \"$1\" = metadata ] && "
                          "printf '{\"packages\":[],\"workspace_root\":\"%s\"}' \"$PWD\"\n"
                          "[ \"$1\" = update ] || exit 0\n"
                          "v=$(sed -n 's/^version = \"\\(.*\\)\"$/\\1/p' Cargo.toml)\n"
                          "echo \"start $v\" >>'"
                       << noted.string() << "'\nsleep 0.5\necho \"end $v\" >>'" << noted.string()
                       << "'\n";
  fs::permissions(cargo, fs::perms::owner_all);
  const ScopedEnv cargo_env("CARGO", cargo.string());
  write("Cargo.toml", "[workspace]\nmembers = []\n\n[workspace.package]\nversion = \"0.3.0\"\n");
  const auto started = [](const std::string &value) {
    return Launched::start(
        {.program = ORDEL_E2E_PATH, .args = {"version", "set", value}, .cwd = elsewhere()});
  };
  std::optional<Launched> first = started("1.0.0");
  ASSERT_TRUE(first);
  for (int wait = 0; wait < 1000 && !fs::exists(noted); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  fs::remove_all(root() / "target");
  std::optional<Launched> second = started("2.0.0");
  ASSERT_TRUE(second);
  const Outcome first_outcome = first->finish();
  const Outcome second_outcome = second->finish();
  EXPECT_EQ(first_outcome, (Outcome{"version: 0.3.0 -> 1.0.0\n", "", 0}));
  EXPECT_EQ(second_outcome, (Outcome{"version: 1.0.0 -> 2.0.0\n", "", 0}));
  std::ifstream log(noted);
  std::vector<std::string> updates;
  for (std::string line; std::getline(log, line);) {
    updates.push_back(line);
  }
  EXPECT_EQ(updates,
            (std::vector<std::string>{"start 1.0.0", "end 1.0.0", "start 2.0.0", "end 2.0.0"}));
}

#ifdef KILL_AT_RENAME_PATH

const fs::path k_real_cargo = "/usr/bin/cargo";
constexpr int k_members = 11;

// A root and eleven members, each requiring the next by path and version
// (the last the first, as a dev-dependency, which cargo allows to close a
// cycle), so that a set replaces every manifest.
std::map<std::string, std::string> generated_workspace(const std::string &version) {
  std::map<std::string, std::string> texts;
  texts["Cargo.toml"] = "[workspace]\nmembers = [\"crates/*\"]\nresolver = \"2\"\n\n"
                        "[workspace.package]\nversion = \"" +
                        version +
                        "\"\nedition = \"2021\"\n\n"
                        "[workspace.dependencies]\nm0 = { path = \"crates/m0\", version = \"" +
                        version + "\" }\n";
  for (int i = 0; i < k_members; ++i) {
    const std::string next = "m" + std::to_string((i + 1) % k_members);
    texts["crates/m" + std::to_string(i) + "/Cargo.toml"] =
        "[package]\nname = \"m" + std::to_string(i) +
        "\"\nversion.workspace = true\nedition.workspace = true\n\n" +
        (i + 1 == k_members ? "[dev-dependencies]\n" : "[dependencies]\n") + next +
        " = { path = \"../" + next + "\", version = \"" + version + "\" }\n";
  }
  return texts;
}

class InterruptedSet : public WorkspaceTest {
protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    if (!fs::exists(k_real_cargo)) {
      GTEST_SKIP() << "Debian's cargo is not installed at " << k_real_cargo;
    }
  }

  // The workspace at `version`, with empty libraries and its lock file, and
  // `target` empty (a link to `other` when that is given).
  static void lay_out(const std::string &version, const fs::path &other) {
    fs::remove_all(root() / "target");
    if (!other.empty()) {
      fs::remove_all(other);
      fs::create_directories(other);
      fs::create_directory_symlink(other, root() / "target");
    }
    for (const auto &[path, text] : generated_workspace(version)) {
      write(path, text);
      write(fs::path(path).parent_path() / "src/lib.rs", "");
    }
    // cargo makes the lock file once; each trial starts from a copy.
    static std::map<std::string, std::string> lock_files;
    if (const auto made = lock_files.find(version); made != lock_files.end()) {
      write("Cargo.lock", made->second);
      return;
    }
    const Outcome locked = run(k_real_cargo, {"generate-lockfile", "--offline"}, root());
    ASSERT_EQ(locked.status, 0) << locked.err;
    lock_files[version] = read(root() / "Cargo.lock");
  }

  static std::map<std::string, std::string> manifests() {
    std::map<std::string, std::string> now;
    for (const auto &entry : generated_workspace("")) {
      now[entry.first] = read(root() / entry.first);
    }
    return now;
  }

  // Temporary manifests and journals anywhere in the workspace, `target`
  // behind its link included.
  static std::vector<std::string> leftovers() {
    std::vector<std::string> left;
    for (const auto &entry : fs::recursive_directory_iterator(
             root(), fs::directory_options::follow_directory_symlink)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("Cargo.toml.ordel-version") || name == "ordel-version.pending") {
        left.push_back(entry.path().string());
      }
    }
    return left;
  }

  // `ordel version set {value}`, killed as it enters its n-th rename.
  static Outcome set_killed_at(long n, const std::string &value) {
    return run(KILL_AT_RENAME_PATH, {std::to_string(n), ORDEL_E2E_PATH, "version", "set", value});
  }
};

// A set killed at each of its renames in turn, with `target` on the
// workspace's file system and on another (temporary files beside the
// manifests): until the next set, the members already renamed have the new
// version and the root the old, which `version` shows with a line that says
// so; the next set finishes the interrupted one (its old version is the
// interrupted set's value) and then sets its own, and leaves no file
// behind. Real cargo names the members and then resolves the workspace.
TEST_F(InterruptedSet, KilledAtEachRenameTheNextSetFinishes) {
  const ScopedEnv cargo_env("CARGO", k_real_cargo.string());
  const std::map<std::string, std::string> old_texts = generated_workspace("1.0.0");
  const std::map<std::string, std::string> set_texts = generated_workspace("2.0.0");
  const std::string pending = "an interrupted `version set 2.0.0` is unfinished: the next "
                              "`cargo ordel version set` finishes it\n";
  const fs::path other = other_file_system();
  for (const fs::path &target : {fs::path(), other}) {
    SCOPED_TRACE(target.empty() ? "target in the workspace" : "target on another file system");
    lay_out("1.0.0", target);
    const Outcome whole = set_killed_at(1000, "2.0.0");
    ASSERT_EQ(whole.status, 3) << whole.err;
    // The helper's count follows what ordel printed.
    ASSERT_TRUE(whole.out.starts_with("version: 1.0.0 -> 2.0.0\n")) << whole.out;
    const long renames = std::stol(whole.out.substr(whole.out.find('\n') + 1));
    ASSERT_EQ(renames, k_members + 1);
    for (long n = 1; n <= renames; ++n) {
      SCOPED_TRACE("killed at rename " + std::to_string(n));
      lay_out("1.0.0", target);
      ASSERT_EQ(set_killed_at(n, "2.0.0").status, 0);
      const std::map<std::string, std::string> texts = manifests();
      long renamed = 0;
      for (const auto &[path, text] : texts) {
        EXPECT_TRUE(text == old_texts.at(path) || text == set_texts.at(path)) << path;
        renamed += text == set_texts.at(path);
      }
      EXPECT_EQ(renamed, n - 1);
      EXPECT_EQ(texts.at("Cargo.toml"), old_texts.at("Cargo.toml"));
      EXPECT_EQ(ordel({"version"}), (Outcome{"1.0.0\n", pending, 0}));

      const Outcome next = ordel({"version", "set", "3.0.0"});
      EXPECT_EQ(next.out, "version: 2.0.0 -> 3.0.0\n");
      EXPECT_EQ(next.status, 0) << next.err;
      EXPECT_EQ(manifests(), generated_workspace("3.0.0"));
      EXPECT_EQ(leftovers(), std::vector<std::string>{});
      EXPECT_EQ(ordel({"version"}), (Outcome{"3.0.0\n", "", 0}));
      const Outcome resolved =
          run(k_real_cargo, {"metadata", "--offline", "--format-version", "1"}, root());
      EXPECT_EQ(resolved.status, 0) << resolved.err;
    }
    if (other.empty()) {
      std::cout << "[          ] no other file system at /dev/shm: one half of the table\n";
      break;
    }
  }
  fs::remove(root() / "target");
  if (!other.empty()) {
    fs::remove_all(other);
  }
}

#endif

#endif

} // namespace
} // namespace ordel::test
