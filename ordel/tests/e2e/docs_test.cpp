// The documents' lists and counts of the commands, the ci steps, the asset
// extensions and the fuzz targets, held to the program, its tables and its
// build.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "checks/attribution.h"
#include "checks/layer_table.h"
#include "support/doc_text.h"
#include "support/workspace.h"

namespace ordel::test {
namespace {

// The words in backticks at the start of the rows of the first table after
// `heading` in `doc`, in order.
std::vector<std::string> table_words(const std::string &doc, const std::string &heading) {
  std::vector<std::string> words;
  std::size_t at = doc.find(heading);
  if (at == std::string::npos) {
    return words;
  }
  at = doc.find("|---", at);
  for (at = doc.find('\n', at); at != std::string::npos && doc.compare(at + 1, 3, "| `") == 0;
       at = doc.find('\n', at + 1)) {
    const std::size_t start = at + 4;
    words.push_back(doc.substr(start, doc.find('`', start) - start));
  }
  return words;
}

// The words between backticks in the parenthesis that follows `lead` in
// `text`.
std::vector<std::string> listed_words(const std::string &text, const std::string &lead) {
  std::vector<std::string> words;
  const std::size_t start = text.find(lead);
  if (start == std::string::npos) {
    return words;
  }
  const std::size_t end = text.find(')', start);
  for (std::size_t at = text.find('`', start + lead.size()); at < end;
       at = text.find('`', at + 1)) {
    const std::size_t close = text.find('`', at + 1);
    words.push_back(text.substr(at + 1, close - at - 1));
    at = close;
  }
  return words;
}

// The words between backticks in `text` from `lead` to the next `end`,
// but those inside parentheses, which say more of a word before them.
std::vector<std::string> named_words(const std::string &text, const std::string &lead,
                                     const std::string &end) {
  std::vector<std::string> words;
  std::size_t at = text.find(lead);
  if (at == std::string::npos) {
    return words;
  }
  const std::size_t stop = text.find(end, at + lead.size());
  int depth = 0;
  for (at += lead.size(); at < stop; ++at) {
    if (text[at] == '(' || text[at] == ')') {
      depth += text[at] == '(' ? 1 : -1;
    } else if (text[at] == '`') {
      const std::size_t close = text.find('`', at + 1);
      if (depth == 0) {
        words.push_back(text.substr(at + 1, close - at - 1));
      }
      at = close;
    }
  }
  return words;
}

// A count as prose writes it, "one" to "twelve".
std::string number_word(std::size_t count) {
  const std::vector<std::string> words = {"zero", "one",    "two",   "three", "four",
                                          "five", "six",    "seven", "eight", "nine",
                                          "ten",  "eleven", "twelve"};
  return count < words.size() ? words[count] : std::to_string(count);
}

// The words of the usage line, which names every command but the hidden ones.
std::vector<std::string> usage_words(const std::string &usage_line) {
  std::vector<std::string> words;
  const std::size_t open = usage_line.find('<');
  const std::string list = usage_line.substr(open + 1, usage_line.find('>') - open - 1);
  for (std::size_t start = 0; start <= list.size();) {
    const std::size_t bar = std::min(list.find('|', start), list.size());
    words.push_back(list.substr(start, bar - start));
    start = bar + 1;
  }
  return words;
}

using Docs = WorkspaceTest;

// The table of docs/commands.md and README's list name the same commands,
// each of which the program takes as a command word; those that the usage
// line leaves out are the ones the document says it leaves out.
TEST_F(Docs, TheCommandListsAreTheCommandsThatRun) {
#if !defined(COMMANDS_DOC_PATH) || !defined(README_PATH)
  GTEST_SKIP() << "no docs/commands.md and README.md beside this ordel/";
#else
  const std::string commands_doc = read_doc(COMMANDS_DOC_PATH);
  const std::vector<std::string> table = table_words(commands_doc, "| Command | What it does |");
  ASSERT_FALSE(table.empty()) << "no table of commands in " << COMMANDS_DOC_PATH;
  EXPECT_EQ(listed_words(one_line(read_doc(README_PATH)), "used as `cargo ordel <command>` ("),
            table)
      << "README.md's list of commands";

  const std::vector<std::string> named = usage_words(k_usage);
  std::vector<std::string> hidden;
  for (const std::string &word : table) {
    if (std::find(named.begin(), named.end(), word) == named.end()) {
      hidden.push_back(word);
    }
    EXPECT_NE(ordel({word}).err, k_usage) << word << " is no command word";
  }
  for (const std::string &word : named) {
    EXPECT_NE(std::find(table.begin(), table.end(), word), table.end())
        << word << " is missing from the table";
  }
  EXPECT_NE(one_line(commands_doc).find("which names every command but " + prose_list(hidden)),
            std::string::npos)
      << "the commands that the usage line leaves out: " << prose_list(hidden);
#endif
}

// The steps of `ci` in docs/commands.md, in order, with their count there
// and in README, and the report that shows them, are those the tests expect
// of the pipeline.
TEST_F(Docs, TheCiStepsAreTheOnesThatRun) {
#if !defined(COMMANDS_DOC_PATH) || !defined(README_PATH)
  GTEST_SKIP() << "no docs/commands.md and README.md beside this ordel/";
#else
  std::vector<std::string> steps;
  for (std::size_t at = k_ci_passed.find("ok    "); at != std::string::npos;
       at = k_ci_passed.find("ok    ", at + 1)) {
    steps.push_back(k_ci_passed.substr(at + 6, k_ci_passed.find('\n', at) - at - 6));
  }
  ASSERT_FALSE(steps.empty());
  const std::string count = number_word(steps.size());
  const std::string commands_doc = read_doc(COMMANDS_DOC_PATH);
  const std::string lead =
      "Runs " + count + " steps in this order and stops at the first that fails:";
  EXPECT_EQ(named_words(one_line(commands_doc), lead, "."), steps) << lead;
  EXPECT_NE(commands_doc.find("$ cargo ordel ci\n" + k_ci_passed + "```"), std::string::npos)
      << "the report of a passing ci";
  const std::string readme_count = "the " + count + " `ok` lines of the report";
  EXPECT_NE(one_line(read_doc(README_PATH)).find(readme_count), std::string::npos)
      << "README.md: " << readme_count;
#endif
}

TEST_F(Docs, TheAssetExtensionsAreTheOnesChecked) {
#ifndef COMMANDS_DOC_PATH
  GTEST_SKIP() << "no docs/commands.md beside this ordel/";
#else
  const std::string sentence = "An asset is a file with the extension " +
                               prose_list(ASSET_EXTENSIONS, true, " or ") + ", in any letter case.";
  EXPECT_NE(one_line(read_doc(COMMANDS_DOC_PATH)).find(sentence), std::string::npos) << sentence;
#endif
}

// ARCHITECTURE.md's examples of the sample's dependencies: one across layers,
// downwards, and one within a layer.
TEST_F(Docs, TheLayerExamplesHoldInTheTable) {
#ifndef ARCHITECTURE_PATH
  GTEST_SKIP() << "no ARCHITECTURE.md beside this ordel/";
#else
  const std::string text = one_line(read_doc(ARCHITECTURE_PATH));
  const auto layers_of = [&](const std::string &lead) {
    std::vector<std::optional<std::uint8_t>> layers;
    for (const std::string &name : listed_words(text, lead)) {
      layers.push_back(layer_of(package_short_name(name)));
    }
    return layers;
  };
  const auto across = layers_of("across layers (");
  ASSERT_EQ(across.size(), 2u);
  ASSERT_TRUE(across[0] && across[1]);
  EXPECT_GT(*across[0], *across[1]) << "the example across layers";
  const auto within = layers_of("within one (");
  ASSERT_EQ(within.size(), 2u);
  ASSERT_TRUE(within[0]);
  EXPECT_EQ(within[0], within[1]) << "the example within a layer";
#endif
}

// ARCHITECTURE.md's list of the fuzz targets is the list that the fuzz
// build makes.
TEST_F(Docs, TheFuzzTargetsAreTheOnesBuilt) {
#if !defined(ARCHITECTURE_PATH) || !defined(FUZZ_CMAKE_PATH)
  GTEST_SKIP() << "no ARCHITECTURE.md and fuzz/ beside this ordel/";
#else
  std::vector<std::string> built;
  const std::string build = read_doc(FUZZ_CMAKE_PATH);
  const std::string call = "\nadd_fuzzer(";
  for (std::size_t at = build.find(call); at != std::string::npos; at = build.find(call, at + 1)) {
    const std::size_t start = at + call.size();
    built.push_back(build.substr(start, build.find(')', start) - start));
  }
  ASSERT_FALSE(built.empty()) << "no add_fuzzer() in " << FUZZ_CMAKE_PATH;
  std::vector<std::string> listed = named_words(
      one_line(read_doc(ARCHITECTURE_PATH)),
      "holds one libFuzzer target per piece of pure logic that reads text from outside:", ". ");
  std::sort(built.begin(), built.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, built) << "the fuzz targets named in ARCHITECTURE.md";
#endif
}

} // namespace
} // namespace ordel::test
