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
// standard streams on the null device.
std::optional<Launched> start_in_own_group(const std::vector<std::string> &args) {
  return Launched::start({.program = ORDEL_E2E_PATH,
                          .args = args,
                          .cwd = WorkspaceTest::elsewhere(),
                          .out = Sink::null,
                          .err = Sink::null,
                          .own_group = true});
}

// Starts ordel with `args` as start_in_own_group() does, waits `delay` and
// kills the whole group. True when the kill ended ordel; false when it had already ended on
// its own.
bool run_and_kill(const std::vector<std::string> &args, std::chrono::microseconds delay) {
  std::optional<Launched> started = start_in_own_group(args);
  if (!started) {
    return false;
  }
  std::this_thread::sleep_for(delay);
  started->kill();
  return started->finish().signal == k_kill_signal;
}

// How many times cargo has been started with `subcommand`: "metadata",
// asked for before the manifest is replaced, or "update", after.
std::size_t cargo_started(const std::string &subcommand) {
  std::ifstream log(WorkspaceTest::fake_dir() / "calls.log", std::ios::binary);
  std::size_t count = 0;
  for (std::string line; std::getline(log, line);) {
    count += line.find('\x1f' + subcommand + '\x1f') != std::string::npos;
  }
  return count;
}

// Starts ordel with `args` as run_and_kill() does and kills it, with its
// cargo, while cargo's `subcommand` runs: a moment chosen, not drawn. True
// when the kill ended ordel.
bool kill_during(const std::vector<std::string> &args, const std::string &subcommand) {
  const std::string waits = "cargo-" + subcommand + ".sleep";
  WorkspaceTest::respond_file(waits, "600000");
  const std::size_t before = cargo_started(subcommand);
  std::optional<Launched> started = start_in_own_group(args);
  if (!started) {
    return false;
  }
  // Bounded, for a run that never gets there.
  for (int wait = 0; wait < 6000 && cargo_started(subcommand) == before; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  started->kill();
  const bool killed = started->finish().signal == k_kill_signal;
  fs::remove(WorkspaceTest::fake_dir() / waits);
  return killed;
}

// A run killed, together with the cargo it started, while cargo's metadata
// runs leaves the whole old manifest; one killed while cargo's update runs
// leaves the whole new one. Then runs killed at moments drawn each from its
// own slice of the length of an undisturbed run leave the one or the other
// (the new one once the update has started), and each next run starts from
// what is left, temporary files of killed runs included.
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

  EXPECT_TRUE(kill_during({"version", "set", old_value}, "metadata"));
  EXPECT_EQ(read(root() / "Cargo.toml"), manifest_with(new_value));
  EXPECT_TRUE(kill_during({"version", "set", old_value}, "update"));
  EXPECT_EQ(read(root() / "Cargo.toml"), manifest_with(old_value));

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> within_slice(0.0, 1.0);
  const double span = static_cast<double>(undisturbed.count()) * 5 / 4;
  const int runs = 60;
  for (int run = 0; run < runs; ++run) {
    const std::string old_text = read(root() / "Cargo.toml");
    const std::string &value = old_text == manifest_with(old_value) ? new_value : old_value;
    const std::string new_text = manifest_with(value);
    const std::size_t updates = cargo_started("update");
    const std::chrono::microseconds delay(
        static_cast<long>(span * (run + within_slice(random)) / runs));
    const bool killed = run_and_kill({"version", "set", value}, delay);
    const bool updated = cargo_started("update") > updates;

    const std::string text = read(root() / "Cargo.toml");
    ASSERT_TRUE(text == new_text || (text == old_text && killed && !updated))
        << "run " << run << " killed after " << delay.count() << " us";
  }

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
