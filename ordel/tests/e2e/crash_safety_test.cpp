// `ordel version set` killed at random moments never leaves a half-written
// or lost manifest, and sets take turns whatever becomes of `target`.
#include <chrono>
#include <fstream>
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

#endif

} // namespace
} // namespace ordel::test
