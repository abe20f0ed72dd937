// Which files are assets and which attribution texts credit them.
#include <gtest/gtest.h>

#include <random>

#include "checks/attribution.h"

namespace ordel {
namespace {

TEST(IsAsset, LooksAtTheExtensionOfTheFileName) {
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
  };
  for (const auto &[path, asset] : cases) {
    EXPECT_EQ(is_asset(path), asset) << path;
  }
}

struct CreditCase {
  std::string path;
  std::string text;
  bool credited;
};

TEST(HasAttribution, PathOrDirectoryBetweenBackticks) {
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
    const AttributionIndex index(c.text);
    EXPECT_EQ(has_attribution(c.path, index), c.credited) << c.path << " in " << c.text;
    EXPECT_EQ(has_attribution_literal(c.path, c.text), c.credited) << c.path << " in " << c.text;
  }
}

struct ListingCase {
  std::string listing;
  std::string attribution;
  std::vector<std::string_view> missing;
};

TEST(UnattributedAssets, InListingOrderAsOftenAsListed) {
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

// Random paths and texts over a small alphabet, so that credits, near
// misses, backticks inside paths and odd separators all turn up often.
std::string random_text(std::mt19937 &random, const std::vector<std::string> &pieces,
                        std::size_t max_pieces) {
  std::string text;
  const std::size_t count = random() % (max_pieces + 1);
  for (std::size_t i = 0; i < count; ++i) {
    text += pieces[random() % pieces.size()];
  }
  return text;
}

TEST(HasAttribution, IndexAgreesWithTheLiteralRule) {
  std::mt19937 random(20240611);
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
      const std::string directory =
          random() % 2 == 0 && slash != std::string::npos ? path.substr(0, slash + 1) : "";
      path = directory + random_text(random, path_pieces, 8);
      listing += path + (random() % 4 == 0 ? "\r\n" : "\n");
      const bool literal = has_attribution_literal(path, text);
      ASSERT_EQ(has_attribution(path, index), literal) << path << " in " << text;
      credited += literal ? 1 : 0;
    }
    // The whole check, with its cache of the last directory, agrees too.
    std::vector<std::string_view> expected;
    std::string_view rest = listing;
    while (!rest.empty()) {
      const std::size_t feed = rest.find('\n');
      std::string_view line = rest.substr(0, feed);
      rest.remove_prefix(feed + 1);
      if (line.ends_with('\r')) {
        line.remove_suffix(1);
      }
      if (is_asset(line) && !has_attribution_literal(line, text)) {
        expected.push_back(line);
      }
    }
    ASSERT_EQ(unattributed_assets(listing, text), expected) << listing << "\nagainst\n" << text;
  }
  // The generator is only useful when both answers occur often.
  EXPECT_GT(credited, 2000u);
  EXPECT_LT(credited, 38000u);
}

} // namespace
} // namespace ordel
