// `ordel assets` against the test's own workspace, with the fake git and with
// real git repositories.
#include "support/error_texts.h"
#include "support/workspace.h"

namespace ordel::test {
namespace {

const std::vector<std::string> k_git_args{"ls-files", "--cached", "--others", "--exclude-standard"};
const std::string k_git = "git ls-files --cached --others --exclude-standard";

const Outcome k_passed{"assets: ok\n", "", 0};

// The failure that names the assets without a row, in this order.
Outcome uncredited(const std::vector<std::string> &paths) {
  std::string err = "ordel: assets without an ATTRIBUTION.md row:\n";
  for (const std::string &path : paths) {
    err += "  " + path + "\n";
  }
  return {"", err, 1};
}

using Assets = WorkspaceTest;

TEST_F(Assets, PassesWhenEveryAssetIsCredited) {
  write("ATTRIBUTION.md", "# Attribution\n\n| `art/` | CC-BY 4.0 |\n| `logo.svg` | ours |\n");
  respond("git", "Cargo.toml\nart/a.png\nart/sub/b.WAV\nlogo.svg\nsrc/main.rs\n",
          "warning: something\n");
  EXPECT_EQ(ordel({"assets", "extra", "words"}), k_passed);
  EXPECT_EQ(calls(), (std::vector<Call>{{"git", root().string(), k_git_args}}));
}

TEST_F(Assets, ListsEveryUnattributedAssetInGitsOrder) {
  write("ATTRIBUTION.md", "`art/`\n");
  // CRLF line ends, a duplicate, bytes that are no UTF-8, no final newline.
  respond("git", "z.png\r\nart/ok.png\r\nsounds/a.ogg\r\nz.png\r\nbad\xFF.ttf\r\nlast.gif");
  EXPECT_EQ(ordel({"assets"}),
            uncredited({"z.png", "sounds/a.ogg", "z.png", "bad\xEF\xBF\xBD.ttf", "last.gif"}));
}

// git writes its listing in pieces of 3 bytes with pauses, so that ordel
// reads it piece by piece: every path is cut, a quoted one inside an
// escape, and the CR LF after z.png between its CR and its LF.
TEST_F(Assets, ListingWrittenSlowlyInSmallPieces) {
  constexpr std::size_t k_piece = 3;
  const std::string listing = "art/a.png\r\nsounds/sfx/door.ogg\r\n\"caf\\303\\251.png\"\r\n"
                              "z.png\r\nart/sub/b.wav\nlast.gif";
  ASSERT_EQ((listing.find("z.png\r\n") + 6) % k_piece, 0u);
  write("ATTRIBUTION.md", "`art/`\n`caf\xC3\xA9.png`\n");
  respond("git", listing);
  respond_file("git.pieces", std::to_string(k_piece) + " 5");
  EXPECT_EQ(ordel({"assets"}), uncredited({"sounds/sfx/door.ogg", "z.png", "last.gif"}));

  write("ATTRIBUTION.md", "`art/`, `caf\xC3\xA9.png`, `sounds/`, `z.png`, `last.gif`\n");
  EXPECT_EQ(ordel({"assets"}), k_passed);
}

// git that fails after it has listed some paths: its failure is the
// outcome, whatever ATTRIBUTION.md holds and whatever was listed.
TEST_F(Assets, GitFailingAfterPartOfItsListing) {
  respond("git", "art/a.png\nz.png\nsounds/half.og", "fatal: index file corrupt\n", "128");
  respond_file("git.pieces", "4 2");
  const Outcome failed{"", child_failed_line(k_git, "fatal: index file corrupt"), 1};
  for (const char *attribution : {"", "`art/`\n", "`art/`, `z.png`\n", "caf\xE9\n"}) {
    write("ATTRIBUTION.md", attribution);
    EXPECT_EQ(ordel({"assets"}), failed) << attribution;
  }
  fs::remove(root() / "ATTRIBUTION.md");
  EXPECT_EQ(ordel({"assets"}), failed);
}

TEST_F(Assets, AttributionFileMustBeReadable) {
  respond("git", "src/main.rs\n");
  EXPECT_EQ(ordel({"assets"}), (Outcome{"", "ordel: ATTRIBUTION.md: " + k_not_found + "\n", 1}));

  write("ATTRIBUTION.md", "caf\xE9\n");
  EXPECT_EQ(ordel({"assets"}),
            (Outcome{"", "ordel: ATTRIBUTION.md: stream did not contain valid UTF-8\n", 1}));
}

TEST_F(Assets, FailingGitIsAFailure) {
  struct GitCase {
    std::string err;
    std::string exit;
    std::string message;
  };
  const std::vector<GitCase> cases = {
      {"fatal: not a git repository\n", "128",
       child_failed_line(k_git, "fatal: not a git repository")},
      {"first line\nsecond line \r\n\t\n", "1",
       child_failed_line(k_git, "first line\nsecond line")},
      {" \n", "1", child_failed_line(k_git)},
      {"", "1", child_failed_line(k_git)},
      {"broken \xFF\n", "2", child_failed_line(k_git, "broken \xEF\xBF\xBD")},
#ifndef _WIN32
      {"", "signal", child_failed_line(k_git)},
#endif
  };
  // No ATTRIBUTION.md: a failed listing comes first, and the file is not read.
  for (const GitCase &c : cases) {
    respond("git", "art/unlisted.png\n", c.err, c.exit);
    EXPECT_EQ(ordel({"assets"}), (Outcome{"", c.message, 1})) << c.exit;
  }
}

TEST_F(Assets, GitMissingFromTheSearchPath) {
  fs::remove(tool("git"));
  ScopedEnv path("PATH", tools().string());
  EXPECT_EQ(ordel({"assets"}), (Outcome{"", "ordel: program not found\n", 1}));
}

// Real git repositories.
class RealGit : public WorkspaceTest {
public:
  void SetUp() override {
    WorkspaceTest::SetUp();
#ifdef _WIN32
    GTEST_SKIP() << "the real tool is a Linux program here";
#endif
    m_git.emplace();
  }
  void TearDown() override {
    m_git.reset();
    WorkspaceTest::TearDown();
  }

  static void git(const std::vector<std::string> &args) {
    IsolatedGit::run(args);
  }

private:
  std::optional<IsolatedGit> m_git;
};

TEST_F(RealGit, JudgesTrackedAndUntrackedButNotIgnoredFiles) {
  git({"init", "-q"});
  write(".gitignore", "build/\n*.tmp.png\n");
  write("ATTRIBUTION.md", "| `assets/fonts/` | OFL |\n| `assets/icons/app.png` | ours |\n");
  write("assets/icons/app.png", "png");
  write("assets/icons/tool.png", "png");
  write("assets/fonts/sans.ttf", "ttf");
  write("src/lib.rs", "");
  write("committed.svg", "svg");
  git({"add", "."});
  git({"commit", "-q", "-m", "x"});
  write("staged.ogg", "ogg");
  git({"add", "staged.ogg"});
  write("untracked.wav", "wav");
  write("assets/fonts/new.otf", "otf");
  write("build/out.png", "ignored");
  write("draft.tmp.png", "ignored");

  // git lists the untracked files before the tracked ones.
  EXPECT_EQ(ordel({"assets"}),
            uncredited({"untracked.wav", "assets/icons/tool.png", "committed.svg", "staged.ogg"}));

  write("ATTRIBUTION.md", "`assets/`, `committed.svg`, `staged.ogg`, `untracked.wav`\n");
  EXPECT_EQ(ordel({"assets"}), k_passed);
}

// git prints a name in C-style quotes when it holds a double quote, a
// backslash or a control character, and with core.quotePath (the default)
// also when it holds a byte above 0x7F. Either way the names are judged,
// credited and reported as the paths they are; one with a control
// character is reported as git printed it.
class RealGitQuoting : public RealGit, public ::testing::WithParamInterface<const char *> {};

TEST_P(RealGitQuoting, QuotedNamesAreThePathsTheyName) {
  git({"init", "-q"});
  git({"config", "core.quotePath", GetParam()});
  write("ATTRIBUTION.md", "# Attribution\n");
  for (const char *name :
       {"caf\xC3\xA9.png", "a\"b.png", "back\\slash.ogg", "tab\tname.wav", "bad\xFF.ttf",
        "sons/\xC3\xA9t\xC3\xA9/pluie.flac", "notes/caf\xC3\xA9.txt"}) {
    write(name, "x");
  }
  git({"add", "."});
  git({"commit", "-q", "-m", "x"});

  EXPECT_EQ(ordel({"assets"}),
            uncredited({"a\"b.png", "back\\slash.ogg", "bad\xEF\xBF\xBD.ttf", "caf\xC3\xA9.png",
                        "sons/\xC3\xA9t\xC3\xA9/pluie.flac", "\"tab\\tname.wav\""}));

  write("ATTRIBUTION.md", "| `a\"b.png` | `back\\slash.ogg` | `bad\xEF\xBF\xBD.ttf` |\n"
                          "| `caf\xC3\xA9.png` | `sons/\xC3\xA9t\xC3\xA9/` | `tab\tname.wav` |\n");
  EXPECT_EQ(ordel({"assets"}), k_passed);
}

INSTANTIATE_TEST_SUITE_P(CoreQuotePath, RealGitQuoting, ::testing::Values("true", "false"));

TEST_F(RealGit, NotACheckout) {
  write("ATTRIBUTION.md", "");
  write("art/a.png", "png");
  EXPECT_EQ(
      ordel({"assets"}),
      (Outcome{"",
               child_failed_line(
                   k_git, "fatal: not a git repository (or any of the parent directories): .git"),
               1}));
}

} // namespace
} // namespace ordel::test
