// `ordel version set` cut at each of its renames, by a kill or by a signal
// that asks it to end, or held there while files change, in a workspace
// whose members require each other by path and version: real cargo
// resolves the workspace at every one of those moments, `version` says that
// a set is pending, and the next set ends with every manifest as a whole
// set leaves it, edits made in between or during the set kept, and nothing
// of another checkout touched.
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

// `text` with the first `from` replaced by `to`.
std::string replace_once(std::string text, const std::string &from, const std::string &to) {
  const std::size_t at = text.find(from);
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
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

  // `ordel version set {value}`, held as it enters its n-th rename while
  // the shell runs `command`.
  static Outcome set_held_at(long n, const std::string &value, const std::string &command) {
    return run(KILL_AT_RENAME_PATH,
               {"-run", command, std::to_string(n), ORDEL_E2E_PATH, "version", "set", value});
  }

  // A shell command that appends `line` to every manifest in `dir`.
  static std::string append_to_manifests(const std::string &line, const fs::path &dir = root()) {
    std::string command;
    for (const auto &entry : generated_workspace("")) {
      command += "printf '" + line + "\\n' >>'" + (dir / entry.first).string() + "'; ";
    }
    return command;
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
        EXPECT_EQ(next.out, "version: " + shown + " -> 5.0.0\n");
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
// checked out in between and a member given a version of its own: the next
// set takes each as it is, its requirements following the new value.
TEST_F(InterruptedSet, AnEditAfterAKillSurvives) {
  const ScopedEnv cargo_env("CARGO", k_real_cargo.string());
  const Transition &t = k_upgrade;
  const std::string features = "\n[features]\nextra = []\n";
  const std::string branch = "# another branch\n";
  const std::string own = "crates/m3/Cargo.toml";
  enum class Edit { features, branch, own_version };
  long edited_count = 0;
  long lost = 0;
  for (const Edit edit : {Edit::features, Edit::branch, Edit::own_version}) {
    for (const long n : {t.root_rename() - 5, t.root_rename() + 5}) {
      SCOPED_TRACE("edit " + std::to_string(static_cast<int>(edit)) + " after a kill at rename " +
                   std::to_string(n));
      lay_out(t.from);
      ASSERT_EQ(set_cut_at(n, t.to).status, 0);
      const std::string now = n > t.root_rename() ? t.to : t.from;
      std::map<std::string, std::string> expected = generated_workspace("5.0.0");
      for (const auto &[path, text] : manifests()) {
        if (edit == Edit::branch) {
          write(path, branch + generated_workspace("1.5.0").at(path));
          expected[path] = branch + expected[path];
        } else if (edit == Edit::features && path != "Cargo.toml") {
          write(path, text + features);
          expected[path] += features;
        }
      }
      if (edit == Edit::own_version) {
        // m3 at the version cargo resolves now, no longer the workspace's:
        // m2's requirement on it is m2's own, whatever the cut set left.
        const auto at = [&](const std::string &text) {
          return replace_once(text, "version.workspace = true", "version = \"" + now + "\"");
        };
        write(own, at(read(root() / own)));
        expected[own] = at(expected[own]);
        expected["crates/m2/Cargo.toml"] = read(root() / "crates/m2/Cargo.toml");
        ASSERT_EQ(resolved().status, 0);
      }
      const Outcome next = ordel({"version", "set", "5.0.0"});
      EXPECT_EQ(next.out,
                "version: " + (edit == Edit::branch ? std::string("1.5.0") : now) + " -> 5.0.0\n");
      EXPECT_EQ(next.status, 0) << next.err;
      for (const auto &[path, text] : manifests()) {
        EXPECT_EQ(text, expected.at(path)) << path;
        ++edited_count;
        lost += text != expected.at(path);
      }
      EXPECT_EQ(leftovers(), std::vector<std::string>{});
      const Outcome cargo = resolved();
      EXPECT_EQ(cargo.status, 0) << cargo.err;
    }
  }
  std::cout << "[          ] " << edited_count << " manifests edited after a kill, " << lost
            << " edits lost\n";
}

// Kill pairs: a set killed, then the next set, of the same value or of
// another, killed at each of its renames in turn. cargo resolves every
// state, and the set after them ends whole.
TEST_F(InterruptedSet, KilledTwice) {
  const ScopedEnv cargo_env("CARGO", k_real_cargo.string());
  const Transition &t = k_upgrade;
  long pairs = 0;
  long unresolved = 0;
  for (const long first : {1L, 2L, 3L, t.root_rename(), t.root_rename() + 1}) {
    for (const std::string &second_value : {t.to, std::string("3.0.0")}) {
      for (long second = 1;; ++second) {
        SCOPED_TRACE("killed at rename " + std::to_string(first) + ", then " + second_value +
                     " at " + std::to_string(second));
        lay_out(t.from);
        ASSERT_EQ(set_cut_at(first, t.to).status, 0);
        const std::string before = ordel({"version"}).out;
        const Outcome cut = set_cut_at(second, second_value);
        if (cut.status == 3) {
          // The second set ended before that rename: it ran whole.
          EXPECT_EQ(cut.out, "version: " + before.substr(0, before.size() - 1) + " -> " +
                                 second_value + "\n" + std::to_string(second - 1) + "\n");
          EXPECT_EQ(manifests(), generated_workspace(second_value));
          break;
        }
        ASSERT_EQ(cut.status, 0);
        ++pairs;
        const Outcome cargo = resolved();
        EXPECT_EQ(cargo.status, 0) << cargo.err;
        unresolved += cargo.status != 0;
        const Outcome shown = ordel({"version"});
        EXPECT_EQ(shown.status, 0);
        const Outcome next = ordel({"version", "set", "5.0.0"});
        EXPECT_EQ(next.out,
                  "version: " + shown.out.substr(0, shown.out.size() - 1) + " -> 5.0.0\n");
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_EQ(manifests(), generated_workspace("5.0.0"));
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
        EXPECT_EQ(resolved().status, 0);
      }
    }
  }
  std::cout << "[          ] " << pairs << " kill pairs, " << unresolved
            << " states that cargo could not resolve\n";
}

// An edit saved while a set holds at one of its renames is kept: the set
// stops at the manifest that changed and undoes its renames, as far as a
// manifest edited after its own rename lets it, and says so in its error;
// cargo resolves what is left, and the next set ends whole with every edit.
TEST_F(InterruptedSet, AnEditDuringASetIsKept) {
  const ScopedEnv cargo_env("CARGO", k_real_cargo.string());
  const Transition &t = k_upgrade;
  const std::string line = "# saved during the set";
  long edits = 0;
  long lost = 0;
#ifdef ORDEL_PORTABLE_POSIX
  // Without a swap in one step, an edit between the check and the rename
  // of its manifest, where the later holds stop, would go: the record's
  // rename alone comes before every check.
  const std::vector<long> holds = {1};
#else
  const std::vector<long> holds = {1, 2, t.root_rename(), t.root_rename() + 3, t.renames()};
#endif
  for (const long n : holds) {
    SCOPED_TRACE("held at rename " + std::to_string(n));
    lay_out(t.from);
    const Outcome held = set_held_at(n, t.to, append_to_manifests(line));
    EXPECT_EQ(held.status, 1);
    // A changed manifest that the swap had reached is swapped back.
    EXPECT_EQ(held.out, std::to_string(n == 1 ? 1 : n + 1) + "\n");
    EXPECT_TRUE(held.err.starts_with("ordel: " + fs::canonical(root()).string()) &&
                held.err.find(" changed while the version was being set") != std::string::npos)
        << held.err;
    // Nothing was undone over an edit: each rename before n left a text
    // that the edit went into.
    EXPECT_EQ(held.err.ends_with("; nothing was changed\n"), n <= 2) << held.err;
    for (const auto &[path, text] : manifests()) {
      ++edits;
      lost += !text.ends_with(line + "\n");
      EXPECT_TRUE(text.ends_with(line + "\n")) << path;
    }
    EXPECT_EQ(resolved().status, 0);
    const Outcome next = ordel({"version", "set", "5.0.0"});
    EXPECT_EQ(next.status, 0) << next.err;
    std::map<std::string, std::string> expected = generated_workspace("5.0.0");
    for (auto &entry : expected) {
      entry.second += line + "\n";
    }
    EXPECT_EQ(manifests(), expected);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    EXPECT_EQ(resolved().status, 0);
  }
  std::cout << "[          ] " << edits << " manifests edited during a set, " << lost
            << " edits lost\n";
}

// `target` removed while a set holds at a rename: the renames made are
// undone without it, so every manifest is as it was; its record went with
// it, and the next set ends whole.
TEST_F(InterruptedSet, TargetRemovedDuringASet) {
  const ScopedEnv cargo_env("CARGO", k_real_cargo.string());
  const Transition &t = k_upgrade;
  for (const long n : {2L, t.root_rename(), t.root_rename() + 2}) {
    SCOPED_TRACE("target removed at rename " + std::to_string(n));
    lay_out(t.from);
    const Outcome held = set_held_at(n, t.to, "rm -rf '" + (root() / "target").string() + "'");
    EXPECT_EQ(held.status, 1);
    EXPECT_TRUE(held.err.starts_with("ordel: replace ") &&
                held.err.ends_with(": No such file or directory (os error 2)\n"))
        << held.err;
    EXPECT_EQ(manifests(), generated_workspace(t.from));
    EXPECT_EQ(resolved().status, 0);
    EXPECT_EQ(ordel({"version"}), (Outcome{t.from + "\n", "", 0}));
    const Outcome next = ordel({"version", "set", "5.0.0"});
    EXPECT_EQ(next.out, "version: " + t.from + " -> 5.0.0\n");
    EXPECT_EQ(manifests(), generated_workspace("5.0.0"));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    EXPECT_EQ(resolved().status, 0);
  }
}

// The temporary files and their directory are on stable storage before the
// first rename, the record's.
TEST_F(InterruptedSet, FlushesBeforeTheFirstRename) {
  const ScopedEnv cargo_env("CARGO", k_real_cargo.string());
  const Transition &t = k_patch;
  lay_out(t.from);
  const fs::path log = elsewhere() / "calls.log";
  fs::remove(log);
  ASSERT_EQ(run(KILL_AT_RENAME_PATH,
                {"-log", log.string(), "1000", ORDEL_E2E_PATH, "version", "set", t.to})
                .status,
            3);
  const std::string calls = read(log);
  const std::string before = calls.substr(0, calls.find("rename\n"));
  const std::string target = (fs::canonical(root()) / "target").string();
  long temporaries = 0;
  for (std::size_t at = before.find("fsync " + target + "/Cargo.toml.ordel-version-");
       at != std::string::npos;
       at = before.find("fsync " + target + "/Cargo.toml.ordel-version-", at + 1)) {
    ++temporaries;
  }
  // A temporary manifest for each rename, and the record's.
  EXPECT_EQ(temporaries, t.renames()) << calls;
  EXPECT_NE(before.find("fsync " + target + "\n"), std::string::npos) << calls;
}

// Two checkouts, the `target` of the first a link to the second's own: a
// set killed in the first is the first's alone. The second neither reports
// it nor touches its record, its temporary files or its manifests; a set in
// the second while the first's runs leaves that set whole; and the first's
// next set heals it.
TEST_F(InterruptedSet, CheckoutsSharingATargetKeepApart) {
  const ScopedEnv cargo_env("CARGO", k_real_cargo.string());
  const Transition &t = k_upgrade;
  const fs::path other = elsewhere() / "other";
  fs::remove_all(other);
  lay_out(t.from);
  fs::copy(root(), other, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  fs::remove_all(root() / "target");
  fs::create_directories(other / "ordel");
  fs::create_directories(other / "target");
  fs::create_directory_symlink(other / "target", root() / "target");
  const Outcome cut = set_cut_at(t.root_rename() + 3, t.to);
  ASSERT_EQ(cut.status, 0) << cut.out << cut.err;
  const auto files_of_first = [&] {
    std::map<std::string, std::string> all = manifests();
    for (const auto &entry : fs::directory_iterator(other / "target")) {
      all[entry.path().string()] = read(entry.path());
    }
    return all;
  };
  const std::map<std::string, std::string> first = files_of_first();
  ASSERT_GT(first.size(), manifests().size() + 1);
  long touched = 0;
  {
    const ScopedEnv package("ORDEL_E2E_PACKAGE_DIR", (other / "ordel").string());
    EXPECT_EQ(ordel({"version"}), (Outcome{t.from + "\n", "", 0}));
    const Outcome set = ordel({"version", "set", "1.0.1"});
    EXPECT_EQ(set.out, "version: 1.0.0 -> 1.0.1\n");
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.err.find("ignoring"), std::string::npos) << set.err;
    EXPECT_EQ(manifests(other), generated_workspace("1.0.1"));
    EXPECT_EQ(resolved(other).status, 0);
    // cargo's own files in the shared `target` aside.
    const std::map<std::string, std::string> now = files_of_first();
    for (const auto &[path, text] : first) {
      touched += !now.contains(path) || now.at(path) != text;
    }
    EXPECT_EQ(touched, 0);
  }
  EXPECT_EQ(resolved().status, 0);
  EXPECT_EQ(ordel({"version"}), (Outcome{t.to + "\n", pending_line(t.to), 0}));
  const std::string other_set = "ORDEL_E2E_PACKAGE_DIR='" + (other / "ordel").string() + "' '" +
                                ORDEL_E2E_PATH + "' version set 1.0.2 >/dev/null";
  const Outcome healed = set_held_at(5, "5.0.0", other_set);
  EXPECT_TRUE(healed.out.starts_with("version: " + t.to + " -> 5.0.0\n")) << healed.out;
  EXPECT_EQ(healed.status, 0) << healed.err;
  EXPECT_EQ(manifests(), generated_workspace("5.0.0"));
  EXPECT_EQ(manifests(other), generated_workspace("1.0.2"));
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
  EXPECT_EQ(resolved().status, 0);
  EXPECT_EQ(resolved(other).status, 0);
  std::cout << "[          ] a shared target: " << touched
            << " files touched in another checkout\n";
  fs::remove(root() / "target");
  fs::remove_all(other);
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
