// Which files are assets and which attribution texts credit them.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>

#include "checks/attribution.h"
#include "checks/listed_path.h"
#include "reference/attribution_reference.h"

namespace ordel {
namespace {

// The extension is what follows the last dot of the file name, compared without regard to ASCII
// case, and a name whose only dot comes first has none. So "art/.png" is no asset, but "a/..png"
// is, since its last dot is the second character.
TEST(IsAsset, LooksAtTheExtensionOfTheFileName) {
  // The row with a NUL byte gives its length, 10, because a plain literal would end at the NUL and
  // test "art/x." instead.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"art/Logo.PNG", true},
      {"art/x.tar.Ogg", true},
      {"fonts/a.woff2", true},
      {"icon.ico", true},
      {"deep/er/clip.aiff", true},
      {"a/b.png/", true}, // trailing "/" and "." components are skipped
      {"a/b.svg/.", true},
      {"art/.png", false},
      {"art/x.", false},
      {"art/x.png.txt", false},
      {"README", false},
      {"", false},
      {"/", false},
      {"a/..", false},
      {"png", false},
      {".png/", false},
      {"\"art/x.png\"", false},
      {"art/x.png ", false},
      {"art/x.png\r", false},
      {"art/x.pngg", false},
      {"art/x.woff22", false},
      {std::string("art/x.\0png", 10), false},
      {"art/x.p\xC3\xA9g", false},
      {".png", false},
      {"a.b/c", false},
      {"x.png/..", false},
      {"a/..png", true},
      {"long-name-without-a-dot-anywhere", false},
      {"a.png.xxxxxxxx", false},
      {"a/b.c.woff2", true},
  };
  for (const auto &[path, asset] : cases) {
    EXPECT_EQ(is_asset(path), asset) << path;
  }
}

// The rule step by step as it is written: the file name is the last
// component once trailing empty and "." components are dropped.
bool is_asset_by_steps(std::string_view path) {
  // Splitting keeps empty components: "a/b.png/" gives "a", "b.png" and "", and the loop after it
  // drops the last.
  std::vector<std::string_view> components;
  for (std::size_t from = 0;;) {
    const std::size_t slash = path.find('/', from);
    components.push_back(path.substr(from, slash - from));
    if (slash == std::string_view::npos) {
      break;
    }
    from = slash + 1;
  }
  // Only trailing components are dropped. For "/" both components are empty and nothing remains,
  // which is why the list is tested for emptiness next.
  while (!components.empty() && (components.back().empty() || components.back() == ".")) {
    components.pop_back();
  }
  if (components.empty() || components.back() == "..") {
    return false;
  }
  const std::string_view name = components.back();
  const std::size_t dot = name.rfind('.');
  // A dot at position 0 marks a hidden file, not an extension, so ".png" ends here.
  if (dot == std::string_view::npos || dot == 0) {
    return false;
  }
  std::string extension(name.substr(dot + 1));
  // Only A to Z are folded, independent of the locale; the bytes of a UTF-8 letter stay as they
  // are and match nothing.
  for (char &c : extension) {
    c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return std::find(ASSET_EXTENSIONS.begin(), ASSET_EXTENSIONS.end(), extension) !=
         ASSET_EXTENSIONS.end();
}

// Compares is_asset with the plain version above on random paths, to reach combinations that the
// table does not list.
TEST(IsAsset, AgreesWithTheRuleStepByStep) {
  // The fixed seed makes every run draw the same paths, so a failure can be repeated.
  std::mt19937 random(7);
  // "." and "/" are listed twice to be drawn twice as often, as they decide where the name and the
  // extension begin.
  std::vector<std::string> pieces = {"a", "b", ".", ".", "/", "/", "PnG", "..", "\xC3\xA9"};
  // Every extension of the table, and one longer than any: a matcher that
  // looks at fewer bytes than the longest extension has misses it.
  std::size_t longest = 0;
  for (const std::string_view extension : ASSET_EXTENSIONS) {
    pieces.emplace_back(extension);
    longest = std::max(longest, extension.size());
  }
  pieces.emplace_back(longest + 1, 'x');
  std::size_t assets = 0;
  for (int round = 0; round < 50000; ++round) {
    std::string path;
    // Joins 0 to 8 pieces, so the empty path occurs too.
    for (std::size_t count = random() % 9; count > 0; --count) {
      path += pieces[random() % pieces.size()];
    }
    const bool expected = is_asset_by_steps(path);
    ASSERT_EQ(is_asset(path), expected) << path;
    assets += expected ? 1 : 0;
  }
  // Agreement would prove little if nearly every path were no asset; at least one in 25 has to be
  // one.
  EXPECT_GT(assets, 2000u);
}

// One path, the text that may credit it, and whether it does.
struct CreditCase {
  std::string path;
  std::string text;
  bool credited;
};

// A path is credited when it, or one of its directories with the trailing slash, stands directly
// between two backticks. For assets/icons/app.png that means `assets/`, `assets/icons/` or the
// full path, spelled exactly: a blank, another case or a leading "./" breaks the match.
TEST(HasAttribution, PathOrDirectoryBetweenBackticks) {
  // In "`a`b.png`c`" the second and third backticks enclose b.png, so it counts. In "`a/` and
  // `a/b.png" the directory gives the credit, and the unclosed backtick at the end does not
  // matter.
  const std::vector<CreditCase> cases = {
      {"assets/icons/app.png", "| `assets/icons/app.png` | CC0 |", true},
      {"assets/icons/app.png", "- `assets/icons/` by someone", true},
      {"assets/icons/app.png", "`assets/`", true},
      {"assets/icons/app.png", "`assets`", false},
      {"assets/icons/app.png", "`icons/`", false},
      {"assets/icons/app.png", "assets/icons/app.png", false},
      {"assets/icons/app.png", "`Assets/icons/app.png`", false},
      {"assets/icons/app.png", "`./assets/icons/app.png`", false},
      {"assets/icons/app.png", "`assets/icons/app.png `", false},
      {"sounds/a.wav", "`sounds/`", true},
      {"sounds/sfx/b.flac", "`sounds/`", true},
      {"sounds/sfx/b.flac", "`sounds`", false},
      {"app.png", "`icons/app.png`", false},
      {"app.png", "`app.png`", true},
      {"app.png", "`/`", false},
      {"app.png", "``", false},
      // Consecutive backticks of different code spans enclose text too.
      {"b.png", "`a`b.png`c`", true},
      {"b.png", "`a` b.png `c`", false},
      {"b.png", "`a`b.png`", true},
      {"a/b.png", "`a/` and `a/b.png", true},
      {"a/b.png", "text `a/b.png", false},
      // A path with a backtick of its own is searched for as it stands.
      {"odd`name.png", "see `odd`name.png`", true},
      {"odd`dir/x.png", "`odd`dir/`", true},
      {"odd`dir/x.png", "`odd` and `dir/`", false},
      {"dir/odd`x.png", "`dir/`", true},
      // Directories as the path spells them, doubled slashes and all.
      {"a//b/c.png", "`a/`", true},
      {"a//b/c.png", "`a//b/`", true},
      {"./a.png", "`./`", false},
  };
  for (const CreditCase &c : cases) {
    // The index and the literal reference are both held to the expected values written here. The
    // random test further down compares them only with each other, so it could not show a mistake
    // they share.
    const AttributionIndex index(c.text);
    EXPECT_EQ(has_attribution(c.path, index), c.credited) << c.path << " in " << c.text;
    EXPECT_EQ(reference::has_attribution(c.path, c.text), c.credited) << c.path << " in " << c.text;
  }
}

// A listing, the attribution text, and the assets expected to be reported as uncredited.
struct ListingCase {
  std::string listing;
  std::string attribution;
  std::vector<std::string> missing;
};

// Findings keep the order of the listing and repeat when a path repeats, as z.png does. Exactly
// one "\r" before "\n" belongs to the line end: "z.png\r\r\n" leaves "z.png\r", whose extension is
// no longer png, so nothing is reported.
TEST(UnattributedAssets, InListingOrderAsOftenAsListed) {
  // The second credit is a whole path, so it covers logo.svg at the top but not other/logo.svg.
  const std::string credits = "| `art/` | CC-BY |\n| `logo.svg` | us |\n";
  const std::vector<ListingCase> cases = {
      {"", credits, {}},
      {"src/main.rs\nREADME.md\n", credits, {}},
      {"art/a.png\nlogo.svg\nart/sub/b.ttf\n", credits, {}},
      {"z.png\nsrc/a.wav\nart/ok.png\nz.png\nb.gif",
       credits,
       {"z.png", "src/a.wav", "z.png", "b.gif"}},
      {"z.png\r\nsrc/a.wav\r\nart/ok.png\r\n", credits, {"z.png", "src/a.wav"}},
      {"\n\nz.png\n\n", credits, {"z.png"}},
      {"z.png\r", credits, {}}, // a last line without "\n" keeps its "\r"
      {"z.png\r\r\n", credits, {}},
      {"logo.svg\nother/logo.svg\n", credits, {"other/logo.svg"}},
      {"a.png\nb.png\n", "", {"a.png", "b.png"}},
  };
  for (const ListingCase &c : cases) {
    EXPECT_EQ(unattributed_assets(c.listing, c.attribution), c.missing) << c.listing;
  }
}

// An octal escape takes exactly three digits and must fit a byte. "\1234" is \123, which is 83 or
// "S", followed by a plain "4"; "\400" would be 256 and is refused, as are "\37" with too few
// digits and "\378" with a digit that is not octal.
TEST(UnquoteGitPath, WellFormedQuotedLinesOnly) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {R"("caf\303\251.png")", "caf\xC3\xA9.png"},
      {R"("a\"b.png")", "a\"b.png"},
      {R"("back\\slash.ogg")", "back\\slash.ogg"},
      {R"("\a\b\t\n\v\f\r\"\\")", "\a\b\t\n\v\f\r\"\\"},
      {R"("\000\001\177\200\377")", std::string("\0\x01\x7F\x80\xFF", 5)},
      {R"("\1234")", "S4"},
      {R"("")", ""},
      {"\"caf\xC3\xA9 \\\"x\\\".png\"", "caf\xC3\xA9 \"x\".png"}, // core.quotePath off
      {R"(")", std::nullopt},
      {R"("abc)", std::nullopt},
      {R"(abc")", std::nullopt},
      {R"(x"abc")", std::nullopt},
      {R"("a"b")", std::nullopt},
      {R"("""")", std::nullopt},
      {R"("abc\")", std::nullopt},
      {R"("a\qb")", std::nullopt},
      {R"("a\ b")", std::nullopt},
      {R"("\400")", std::nullopt},
      {R"("\8aa")", std::nullopt},
      {R"("\37")", std::nullopt},
      {R"("\3")", std::nullopt},
      {R"("\378")", std::nullopt},
      {R"("\x41")", std::nullopt},
  };
  for (const auto &[line, bytes] : cases) {
    // Starts out filled, so that a decoder which appends, or leaves the output alone for the empty
    // name, is caught.
    std::string decoded = "left over";
    const bool well_formed = unquote_git_path(line, decoded);
    EXPECT_EQ(well_formed, bytes.has_value()) << line;
    // After a refusal the content of `decoded` is not checked, so callers cannot count on it.
    if (well_formed && bytes) {
      EXPECT_EQ(decoded, *bytes) << line;
    }
  }
}

// Bytes that are not valid UTF-8 become U+FFFD, written EF BF BD. In "art/x\303.wav" the byte C3
// opens a two-byte sequence but a dot follows, so C3 alone is replaced and the dot survives.
TEST(ListedPath, UnquotedThenDecodedAsUtf8) {
  // A badly quoted line keeps its quotes and backslashes, yet its invalid bytes are still
  // replaced.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"art/plain.png", "art/plain.png"},
      {"art/caf\xC3\xA9.png", "art/caf\xC3\xA9.png"},
      {"art/bad\xFF.png", "art/bad\xEF\xBF\xBD.png"},
      {R"("art/caf\303\251.png")", "art/caf\xC3\xA9.png"},
      {R"("art/x\377y.wav")", "art/x\xEF\xBF\xBDy.wav"},
      {R"("art/x\303.wav")", "art/x\xEF\xBF\xBD.wav"},
      {"\"art/\\\"\xFF\".png", "\"art/\\\"\xEF\xBF\xBD\".png"}, // not well formed: as it stands
      {R"("art/a\qb.png")", R"("art/a\qb.png")"},
      {R"("art/x.png)", R"("art/x.png)"},
  };
  for (const auto &[line, path] : cases) {
    // The result may be a view into this string, so it has to outlive the use of the path.
    std::string storage;
    EXPECT_EQ(listed_path(line, storage), path) << line;
  }
  // A line that needs nothing done is its own path, not a copy.
  const std::string_view line = "art/plain.png";
  std::string storage;
  // Comparing the data pointers tells a view of the line from an equal copy in `storage`.
  EXPECT_EQ(listed_path(line, storage).data(), line.data());
}

// A path with a control character is shown in its quoted form, so that a tab or line end cannot
// garble the report. The rows test the edges: \037 and \177 keep the quotes, while \040, the
// blank, is decoded.
TEST(ShownPath, AsDecodedUnlessItHoldsAControlCharacter) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"("caf\303\251.png")", "caf\xC3\xA9.png"},
      {R"("a\"b.png")", "a\"b.png"},
      {R"("x\377y.wav")", "x\xEF\xBF\xBDy.wav"},
      {R"("a\tb.png")", R"("a\tb.png")"},
      {R"("a\nb.png")", R"("a\nb.png")"},
      {R"("a\000b.png")", R"("a\000b.png")"},
      {R"("a\037b.png")", R"("a\037b.png")"},
      {R"("a\177b.png")", R"("a\177b.png")"},
      {R"("a\040b.png")", "a b.png"},
      {"\"a\\t\xFF.png\"", "\"a\\t\xEF\xBF\xBD.png\""}, // core.quotePath off
  };
  for (const auto &[line, shown] : cases) {
    std::string storage;
    // Both calls use the same line and storage, as the decoded path may live in `storage` while
    // shown_path compares it with the line.
    EXPECT_EQ(shown_path(line, listed_path(line, storage)), shown) << line;
  }
}

// Takes quoted lines through the whole check: decoded for the asset test and the credit lookup,
// then put in their shown form for the report.
TEST(UnattributedAssets, QuotedLinesAreJudgedAsTheirPaths) {
  // The credits hold decoded names, including a real tab and the replacement character, while the
  // listing below holds the escapes.
  const std::string credits = "`caf\xC3\xA9.png`\n`a\"b.png`\n`sons/\xC3\xA9t\xC3\xA9/`\n"
                              "`tab\there.png`\n`x\xEF\xBF\xBDy.wav`\n";
  const std::string listing = "\"caf\\303\\251.png\"\n"
                              "\"a\\\"b.png\"\n"
                              "\"sons/\\303\\251t\\303\\251/pluie.wav\"\n"
                              "\"tab\\there.png\"\n"
                              "\"x\\377y.wav\"\n"
                              "\"back\\\\slash.ogg\"\n"
                              "\"new\\tline.png\"\n"
                              "\"sons/\\303\\251t\\303\\251.wav\"\n"
                              "\"odd\\q.png\"\n";
  // The first five lines are credited. `sons/été/` covers the directory but not the file
  // sons/été.wav beside it. The line with \q is badly quoted, so its path ends in png followed by
  // a quote and is no asset; that also leaves eight assets of the nine lines when nothing is
  // credited.
  const std::vector<std::string> shown = {"back\\slash.ogg", "\"new\\tline.png\"",
                                          "sons/\xC3\xA9t\xC3\xA9.wav"};
  EXPECT_EQ(unattributed_assets(listing, credits), shown);
  EXPECT_EQ(reference::unattributed_assets(listing, credits), shown);
  // Nothing credited: every asset, in listing order.
  EXPECT_EQ(unattributed_assets(listing, "").size(), 8u);
}

// What a judge finds in the listing fed to it in pieces that end at `cuts`
// (ascending; equal cuts make empty pieces).
std::vector<std::string> judged_in_pieces(std::string_view listing, std::string_view attribution,
                                          const std::vector<std::size_t> &cuts) {
  // One judge takes all the pieces, so it has to carry an unfinished line from one feed to the
  // next.
  ListingJudge judge(attribution);
  std::size_t from = 0;
  for (const std::size_t cut : cuts) {
    // Equal cuts give a length of 0. Descending cuts would make the subtraction wrap around, hence
    // the ascending order.
    judge.feed(listing.substr(from, cut - from));
    from = cut;
  }
  // The rest after the last cut, empty when that cut is at the end. Only finish() can tell that a
  // last line without "\n" is complete.
  judge.feed(listing.substr(from));
  return judge.finish();
}

TEST(ListingJudge, AnyCuttingGivesTheFindingsOfTheWhole) {
  const std::string credits = "`art/`\n`caf\xC3\xA9.png`\n`sons/\xC3\xA9t\xC3\xA9/`\n";
  // Quoted lines, names in UTF-8 and not, CR LF line ends, a directory
  // that repeats and one that changes, no final LF.
  const std::string listing = "art/a.png\r\n\"caf\\303\\251.png\"\n"
                              "sons/\xC3\xA9t\xC3\xA9/pluie.wav\r\nz.png\nbad\xFF.ttf\r\n"
                              "\"new\\tline.png\"\nsrc/main.rs\nsons/x.ogg\nsons/y.ogg\r\n"
                              "art/b.png\nlast.gif";
  // Left out are the three credited paths, the credited art/b.png near the end, and src/main.rs,
  // which is no asset. The lines under sons/ show that a credit for a subdirectory does not extend
  // to its parent.
  const std::vector<std::string> expected = {
      "z.png", "bad\xEF\xBF\xBD.ttf", "\"new\\tline.png\"", "sons/x.ogg", "sons/y.ogg", "last.gif"};
  // The whole listing is checked first; if that were wrong, the comparisons of pieces below would
  // mean nothing.
  ASSERT_EQ(unattributed_assets(listing, credits), expected);
  // Tries every pair of cuts, both ends included, so some fall between CR and LF, inside an octal
  // escape and inside a UTF-8 sequence.
  for (std::size_t i = 0; i <= listing.size(); ++i) {
    for (std::size_t j = i; j <= listing.size(); ++j) {
      ASSERT_EQ(judged_in_pieces(listing, credits, {i, j}), expected)
          << "cut at " << i << ", " << j;
    }
  }
  std::vector<std::size_t> every_byte;
  // Cuts from 1 to size - 1 make every piece exactly one byte long.
  for (std::size_t i = 1; i < listing.size(); ++i) {
    every_byte.push_back(i);
  }
  EXPECT_EQ(judged_in_pieces(listing, credits, every_byte), expected);
  EXPECT_EQ(reference::unattributed_assets(listing, credits), expected);
}

// Random paths and texts over a small alphabet, so that credits, near
// misses, backticks inside paths and odd separators all turn up often.
std::string random_text(std::mt19937 &random, const std::vector<std::string> &pieces,
                        std::size_t max_pieces) {
  std::string text;
  // Between 0 and max_pieces pieces, both included, so empty texts and paths occur as well.
  const std::size_t count = random() % (max_pieces + 1);
  for (std::size_t i = 0; i < count; ++i) {
    text += pieces[random() % pieces.size()];
  }
  return text;
}

// Checks three things against the plain reference in each round: single lookups in the index, the
// whole listing, and the listing fed in pieces.
TEST(HasAttribution, IndexAgreesWithTheLiteralRule) {
  std::mt19937 random(20240611);
  // No piece holds a quote or a line end, so each path is exactly one listing line and is never
  // unquoted.
  const std::vector<std::string> path_pieces = {"a", "b", "/", "/", ".", "`", "x.png", "y.OGG"};
  const std::vector<std::string> text_pieces = {"`",     "`",     "a", "b",  "/", "a/",
                                                "x.png", "y.OGG", " ", "\n", ".", "``"};
  std::size_t credited = 0;
  for (int round = 0; round < 2000; ++round) {
    const std::string text = random_text(random, text_pieces, 40);
    const AttributionIndex index(text);
    std::string listing;
    std::string path;
    for (int i = 0; i < 20; ++i) {
      // Often in the directory of the path before, as in a real listing.
      const std::size_t slash = path.rfind('/');
      // `slash` belongs to the previous path: after "a/b" about half of the new paths start with
      // "a/", the others from nothing.
      const std::string directory =
          random() % 2 == 0 && slash != std::string::npos ? path.substr(0, slash + 1) : "";
      path = directory + random_text(random, path_pieces, 8);
      // About a quarter of the lines end in CR LF, so both line ends are mixed within one listing.
      listing += path + (random() % 4 == 0 ? "\r\n" : "\n");
      const bool referenced = reference::has_attribution(path, text);
      // Lookups are compared for all paths, assets or not; the listing check below sees only the
      // assets.
      ASSERT_EQ(has_attribution(path, index), referenced) << path << " in " << text;
      credited += referenced ? 1 : 0;
    }
    // The whole check, with its cache of the last directory, agrees too.
    const std::vector<std::string> expected = reference::unattributed_assets(listing, text);
    ASSERT_EQ(unattributed_assets(listing, text), expected) << listing << "\nagainst\n" << text;
    // And so does a judge fed random pieces of the listing.
    std::vector<std::size_t> cuts;
    // Steps run from 0 to 15. A step of 0 repeats the cut and feeds an empty piece, and the cuts
    // stay ascending as judged_in_pieces needs.
    for (std::size_t at = random() % 8; at < listing.size(); at += random() % 16) {
      cuts.push_back(at);
    }
    ASSERT_EQ(judged_in_pieces(listing, text, cuts), expected) << listing << "\nagainst\n" << text;
  }
  // The generator is only useful when both answers occur often.
  EXPECT_GT(credited, 2000u);
  // There are 2000 rounds of 20 paths, 40000 lookups in all, so the two limits ask for more than 5
  // percent of each answer.
  EXPECT_LT(credited, 38000u);
}

} // namespace
} // namespace ordel
