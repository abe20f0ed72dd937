// `ordel version set` cut at each of its renames, by a kill or by a signal
// that asks it to end, in a workspace whose members require each other by
// path and version: real cargo resolves the workspace at every one of those
// moments, `version` says that a set is pending, and the next set ends with
// every manifest as a whole set leaves it, edits made in between kept, and
// nothing outside the checkout touched.
#include <csignal>
#include <iostream>
#include <map>

#include "support/workspace.h"

namespace ordel::test {
namespace {

#if !defined(_WIN32) && defined(KILL_AT_RENAME_PATH)

const fs::path k_real_cargo = "/usr/bin/cargo";
constexpr long k_members = 11;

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
  for (long i = 0; i < k_members; ++i) {
    const std::string next = "m" + std::to_string((i + 1) % k_members);
    texts["crates/m" + std::to_string(i) + "/Cargo.toml"] =
        "[package]\nname = \"m" + std::to_string(i) +
        "\"\nversion.workspace = true\nedition.workspace = true\n\n" +
        (i + 1 == k_members ? "[dev-dependencies]\n" : "[dependencies]\n") + next +
        " = { path = \"../" + next + "\", version = \"" + version + "\" }\n";
  }
  return texts;
}

std::string pending_line(const std::string &version) {
  return "an interrupted `version set " + version +
         "` is unfinished: the next `cargo ordel version set` finishes it\n";
}

// A set from one version to another and the renames it makes: its journal,
// the members whose requirements would not accept the new version (each
// passing through a text that accepts both), the root, the members.
struct Transition {
  std::string from;
  std::string to;
  long bridged;

  long renames() const {
    return 1 + bridged + 1 + k_members;
  }
  // The rename that changes the versions.
  long root_rename() const {
    return 2 + bridged;
  }
};

const Transition k_upgrade{"1.0.0", "2.0.0", k_members};
const Transition k_patch{"0.3.0", "0.3.1", 0};
const Transition k_downgrade{"0.4.0", "0.3.0", k_members};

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
  static void lay_out(const std::string &version, const fs::path &other = {}) {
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

  static std::map<std::string, std::string> manifests(const fs::path &dir = root()) {
    std::map<std::string, std::string> now;
    for (const auto &entry : generated_workspace("")) {
      now[entry.first] = read(dir / entry.first);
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
      if (name.starts_with("Cargo.toml.ordel-version") ||
          (name.starts_with("ordel-version-") && name.ends_with(".pending"))) {
        left.push_back(entry.path().string());
      }
    }
    return left;
  }

  // `ordel version set {value}`, cut as it enters its n-th rename: killed,
  // or sent `signal` and left to go on.
  static Outcome set_cut_at(long n, const std::string &value, int signal = SIGKILL) {
    std::vector<std::string> args{std::to_string(n), ORDEL_E2E_PATH, "version", "set", value};
    if (signal != SIGKILL) {
      args.insert(args.begin(), "-" + std::to_string(signal));
    }
    return run(KILL_AT_RENAME_PATH, args);
  }

  // Whether cargo, which `cargo ordel` runs first, resolves the workspace.
  static Outcome resolved(const fs::path &dir = root()) {
    return run(k_real_cargo, {"metadata", "--offline", "--format-version", "1"}, dir);
  }
};

// A set killed at each of its renames in turn, for an upgrade, a patch
// bump and a downgrade, with `target` on the workspace's file system and
// (for the upgrade) on another, where the temporary files lie beside the
// manifests: cargo resolves what is left, `version` shows the root's
// version and says that a set is pending, and the next set, of another
// value, leaves the workspace as a whole set does, and no file behind.
TEST_F(InterruptedSet, KilledAtEachRenameCargoResolvesAndTheNextSetEnds) {
  const ScopedEnv cargo_env("CARGO", k_real_cargo.string());
  const fs::path other = other_file_system();
  long kills = 0;
  long unresolved = 0;
  for (const Transition &t : {k_upgrade, k_patch, k_downgrade}) {
    for (const bool target_elsewhere : {false, true}) {
      // The other file system for the upgrade alone, where there is one.
      if (target_elsewhere && (other.empty() || t.to != k_upgrade.to)) {
        continue;
      }
      const fs::path target = target_elsewhere ? other : fs::path();
      SCOPED_TRACE(t.from + " -> " + t.to + (target.empty() ? "" : ", target elsewhere"));
      lay_out(t.from, target);
      const Outcome whole = set_cut_at(1000, t.to);
      ASSERT_EQ(whole.status, 3) << whole.err;
      // The helper's count follows what ordel printed.
      ASSERT_EQ(whole.out,
                "version: " + t.from + " -> " + t.to + "\n" + std::to_string(t.renames()) + "\n");
      for (long n = 1; n <= t.renames(); ++n) {
        SCOPED_TRACE("killed at rename " + std::to_string(n));
        lay_out(t.from, target);
        ASSERT_EQ(set_cut_at(n, t.to).status, 0);
        ++kills;
        const Outcome cargo = resolved();
        EXPECT_EQ(cargo.status, 0) << cargo.err;
        unresolved += cargo.status != 0;
        // The journal goes into place with the first rename.
        const std::string &shown = n > t.root_rename() ? t.to : t.from;
        EXPECT_EQ(ordel({"version"}), (Outcome{shown + "\n", n > 1 ? pending_line(t.to) : "", 0}));

        const Outcome next = ordel({"version", "set", "5.0.0"});
        EXPECT_EQ(next.out, "version: " + (n > 1 ? t.to : t.from) + " -> 5.0.0\n");
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_EQ(manifests(), generated_workspace("5.0.0"));
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
        EXPECT_EQ(ordel({"version"}), (Outcome{"5.0.0\n", "", 0}));
        EXPECT_EQ(resolved().status, 0);
      }
    }
  }
  std::cout << "[          ] " << kills << " kills, " << unresolved
            << " states that cargo could not resolve\n";
  fs::remove_all(root() / "target");
  if (!other.empty()) {
    fs::remove_all(other);
  }
}

// Ctrl+C (SIGINT), SIGTERM and SIGHUP at any rename wait for the renames to
// end: the set ends whole and the program then ends as the signal asks,
// before cargo's update.
TEST_F(InterruptedSet, SignalsToEndWaitForTheRenames) {
  const Transition &t = k_upgrade;
  const ScopedEnv cargo_env("CARGO", k_real_cargo.string());
  std::vector<std::pair<int, long>> cases;
  for (long n = 1; n <= t.renames(); ++n) {
    cases.emplace_back(SIGINT, n);
  }
  cases.emplace_back(SIGTERM, t.root_rename());
  cases.emplace_back(SIGHUP, t.renames());
  for (const auto &[signal, n] : cases) {
    SCOPED_TRACE("signal " + std::to_string(signal) + " at rename " + std::to_string(n));
    lay_out(t.from);
    EXPECT_EQ(set_cut_at(n, t.to, signal), (Outcome{std::to_string(t.renames()) + "\n", "", 0}));
    EXPECT_EQ(manifests(), generated_workspace(t.to));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    EXPECT_EQ(resolved().status, 0);
  }
}

// What is edited after a kill keeps its edit, whether the killed set had
// replaced that manifest yet or not, and so do the manifests of a branch
// checked out in between: the next set takes each as it is, its
// requirements following the new value.
TEST_F(InterruptedSet, AnEditAfterAKillSurvives) {
  const ScopedEnv cargo_env("CARGO", k_real_cargo.string());
  const Transition &t = k_upgrade;
  const std::string features = "\n[features]\nextra = []\n";
  const std::string branch = "# another branch\n";
  long edited_count = 0;
  long lost = 0;
  for (const bool checkout : {false, true}) {
    for (const long n : {t.root_rename() - 5, t.root_rename() + 5}) {
      SCOPED_TRACE(std::string(checkout ? "a branch" : "an edit") + " after a kill at rename " +
                   std::to_string(n));
      lay_out(t.from);
      ASSERT_EQ(set_cut_at(n, t.to).status, 0);
      std::map<std::string, std::string> expected = generated_workspace("5.0.0");
      for (const auto &[path, text] : manifests()) {
        if (checkout) {
          write(path, branch + generated_workspace("1.5.0").at(path));
          expected[path] = branch + expected[path];
        } else if (path != "Cargo.toml") {
          write(path, text + features);
          expected[path] += features;
        }
      }
      const Outcome next = ordel({"version", "set", "5.0.0"});
      EXPECT_EQ(next.out, "version: " + (checkout ? "1.5.0" : t.to) + " -> 5.0.0\n");
      EXPECT_EQ(next.status, 0) << next.err;
      for (const auto &[path, text] : manifests()) {
        EXPECT_EQ(text, expected.at(path)) << path;
        ++edited_count;
        lost += text != expected.at(path);
      }
      EXPECT_EQ(leftovers(), std::vector<std::string>{});
      EXPECT_EQ(resolved().status, 0);
    }
  }
  std::cout << "[          ] " << edited_count << " manifests edited after a kill, " << lost
            << " edits lost\n";
}

// A set that takes an interrupted one on and is killed in turn leaves a
// workspace that cargo resolves, and the set after it ends whole.
TEST_F(InterruptedSet, KilledTwice) {
  const ScopedEnv cargo_env("CARGO", k_real_cargo.string());
  const Transition &t = k_upgrade;
  for (const long first : {t.root_rename() - 6, t.root_rename() + 6}) {
    for (const long second : {2L, 8L, t.root_rename(), t.root_rename() + 8}) {
      SCOPED_TRACE("killed at rename " + std::to_string(first) + ", then at " +
                   std::to_string(second));
      lay_out(t.from);
      ASSERT_EQ(set_cut_at(first, t.to).status, 0);
      ASSERT_EQ(set_cut_at(second, "3.0.0").status, 0);
      const Outcome cargo = resolved();
      EXPECT_EQ(cargo.status, 0) << cargo.err;
      EXPECT_EQ(ordel({"version"}).err, pending_line("3.0.0"));
      const Outcome next = ordel({"version", "set", "5.0.0"});
      EXPECT_EQ(next.out, "version: 3.0.0 -> 5.0.0\n");
      EXPECT_EQ(next.status, 0) << next.err;
      EXPECT_EQ(manifests(), generated_workspace("5.0.0"));
      EXPECT_EQ(leftovers(), std::vector<std::string>{});
    }
  }
}

// A copy of a checkout that a kill interrupted (`cp -a`) is another
// checkout: its set leaves the first checkout and its files as they were,
// and ends with every manifest of its own as a whole set leaves it. With
// `target` copied along, the journal in it is the copy's and the copy takes
// the set on; with `target` a link that both share, the first checkout's
// journal is not the copy's, which takes its manifests as they are. The
// workspace root of the program under test is a link to the one or the
// other.
TEST_F(InterruptedSet, ACopyNeverActsOnTheOriginal) {
  const ScopedEnv cargo_env("CARGO", k_real_cargo.string());
  const fs::path original = elsewhere() / "original";
  const fs::path copy = elsewhere() / "copy";
  const fs::path shared = elsewhere() / "shared-target";
  const auto root_at = [](const fs::path &dir) {
    fs::remove_all(root());
    fs::create_directories(dir / "ordel");
    fs::create_directory_symlink(dir, root());
  };
  struct Case {
    bool share_target;
    Transition transition;
  };
  for (const Case &c : {Case{false, k_upgrade}, Case{true, k_patch}}) {
    const Transition &t = c.transition;
    SCOPED_TRACE(c.share_target ? "target shared through a link" : "target copied");
    fs::remove_all(original);
    fs::remove_all(copy);
    root_at(original);
    lay_out(t.from, c.share_target ? shared : fs::path());
    ASSERT_EQ(set_cut_at(t.root_rename() + 3, t.to).status, 0);
    fs::copy(original, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    root_at(copy);
    const std::map<std::string, std::string> original_texts = manifests(original);
    const fs::path original_target = c.share_target ? shared : original / "target";
    std::map<std::string, std::string> original_files;
    for (const auto &entry : fs::directory_iterator(original_target)) {
      original_files[entry.path().filename().string()] = read(entry.path());
    }

    EXPECT_EQ(ordel({"version"}),
              (Outcome{t.to + "\n", c.share_target ? "" : pending_line(t.to), 0}));
    const Outcome next = ordel({"version", "set", "5.0.0"});
    EXPECT_EQ(next.out, "version: " + t.to + " -> 5.0.0\n");
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(manifests(copy), generated_workspace("5.0.0"));
    EXPECT_EQ(resolved(copy).status, 0);
    if (!c.share_target) {
      EXPECT_EQ(leftovers(), std::vector<std::string>{});
    }
    EXPECT_EQ(manifests(original), original_texts);
    for (const auto &[name, text] : original_files) {
      EXPECT_EQ(read(original_target / name), text) << name;
    }
  }
  fs::remove(root());
  fs::create_directories(root());
  fs::remove_all(shared);
}

#endif

} // namespace
} // namespace ordel::test
