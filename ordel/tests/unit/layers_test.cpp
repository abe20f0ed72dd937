// The layer table, the metadata reader and the layer rules.
#include "checks/layers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "checks/layer_table.h"
#include "checks/metadata.h"
#include "checks/wasm.h"
#include "support/doc_text.h"

namespace ordel {
namespace {

using test::one_line;
using test::prose_list;

// The lookup takes the short name alone and removes no prefix itself, so callers have to shorten a
// package name first.
TEST(LayerTable, LooksUpExactShortNames) {
  for (const LayerRow &row : LAYERS) {
    EXPECT_EQ(layer_of(row.short_name), row.layer) << row.short_name;
    EXPECT_EQ(layer_of(std::string(PACKAGE_PREFIX) + std::string(row.short_name)), std::nullopt);
  }
  EXPECT_EQ(layer_of("velmora-dsp"), std::nullopt);
  EXPECT_EQ(layer_of("DSP"), std::nullopt);
  EXPECT_EQ(layer_of("cli"), std::nullopt);
  EXPECT_EQ(layer_of(""), std::nullopt);

  // The two functions treat the prefix differently. For a package it is removed as often as it
  // stands in front, and a name without it passes unchanged. For a dependency it is removed once,
  // and a name without it gives nothing, as it is no workspace package. So `velmora-velmora-dsp`
  // is `dsp` as a package but `velmora-dsp`, which has no row, as a dependency.
  EXPECT_EQ(package_short_name("velmora-audio-io"), "audio-io");
  EXPECT_EQ(package_short_name("audio-io"), "audio-io");
  EXPECT_EQ(package_short_name("velmora-velmora-dsp"), "dsp");
  EXPECT_EQ(package_short_name("velmora-"), "");
  EXPECT_EQ(dependency_short_name("velmora-model"), "model");
  EXPECT_EQ(dependency_short_name("velmora-velmora-dsp"), "velmora-dsp");
  EXPECT_EQ(dependency_short_name("model"), std::nullopt);
  EXPECT_EQ(dependency_short_name("Velmora-model"), std::nullopt);
}

// A set drops repeated names, so a smaller size than that of the list shows a duplicate. The views
// point at the text behind `names`, which has to outlive the result.
template <typename Names> std::set<std::string_view> unique_names(const Names &names) {
  std::set<std::string_view> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), names.size()) << "a name stands twice";
  return unique;
}

// The local vector may go, since its views point at the names in LAYERS and the set copies the
// views.
std::set<std::string_view> layer_names() {
  std::vector<std::string_view> names;
  names.reserve(LAYERS.size());
  for (const LayerRow &row : LAYERS) {
    names.push_back(row.short_name);
  }
  return unique_names(names);
}

// What the fixed sets must hold for the layer rules to mean anything.
TEST(LayerTable, SetsAgreeWithTheTable) {
  const std::set<std::string_view> rows = layer_names();
  // A package without a row is reported as unregistered and judged no further, so a standalone
  // name without one would have no effect.
  for (const std::string_view name : unique_names(STANDALONE)) {
    EXPECT_TRUE(rows.contains(name)) << name << " is standalone but has no row";
  }
  // Exempt names are full package names, so they are shortened before the comparison with the
  // rows.
  for (const std::string_view name : unique_names(EXEMPT_PACKAGES)) {
    EXPECT_FALSE(rows.contains(package_short_name(name))) << name << " is exempt and has a row";
  }
  // UI crates are compared with the whole name of a dependency, and they are not packages of this
  // workspace.
  for (const std::string_view name : unique_names(UI_CRATES)) {
    EXPECT_FALSE(name.starts_with(PACKAGE_PREFIX)) << name;
  }
  // The highest layer in the table is worked out here so that UI_LAYER cannot fall behind when a
  // layer is added. The test of the commands document relies on this too, as it walks the layers
  // up to UI_LAYER.
  std::uint8_t top = 0;
  for (const LayerRow &row : LAYERS) {
    top = std::max(top, row.layer);
  }
  EXPECT_EQ(UI_LAYER, top) << "the UI layer is the top one";
}

// Each set is matched by exact name: not by short name, case or prefix.
TEST(LayerTable, LookupsMatchExactlyTheFixedSets) {
  // Four near misses of a name; `egui` gives `Egui`, `velmora-egui`, `gui` and `eguix`. The name
  // must not be empty and has to start with a lower-case letter, or the first variant would equal
  // the name itself. None of the four may happen to stand in the set under test.
  const auto variants = [](std::string_view name) {
    std::string upper(name);
    // toupper is undefined for negative values other than EOF, which a plain char can have, hence
    // the cast to unsigned char.
    upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
    return std::vector<std::string>{upper, std::string(PACKAGE_PREFIX) + std::string(name),
                                    std::string(name.substr(1)), std::string(name) + "x"};
  };
  for (const std::string_view name : EXEMPT_PACKAGES) {
    EXPECT_TRUE(is_exempt(name)) << name;
    // An exempt name without the prefix is its own short name, and for such a name this check
    // would contradict the one above.
    if (const std::string_view short_name = package_short_name(name); short_name != name) {
      EXPECT_FALSE(is_exempt(short_name)) << name;
    }
    for (const std::string &other : variants(name)) {
      EXPECT_FALSE(is_exempt(other)) << other;
    }
  }
  for (const std::string_view name : STANDALONE) {
    EXPECT_TRUE(is_standalone(name)) << name;
    for (const std::string &other : variants(name)) {
      EXPECT_FALSE(is_standalone(other)) << other;
    }
  }
  // Going through all rows also covers the layered packages that are not standalone, which the
  // loop over STANDALONE cannot reach.
  for (const LayerRow &row : LAYERS) {
    const bool standalone =
        std::find(STANDALONE.begin(), STANDALONE.end(), row.short_name) != STANDALONE.end();
    EXPECT_EQ(is_standalone(row.short_name), standalone) << row.short_name;
  }
  for (const std::string_view name : UI_CRATES) {
    EXPECT_TRUE(is_ui_crate(name)) << name;
    for (const std::string &other : variants(name)) {
      EXPECT_FALSE(is_ui_crate(other)) << other;
    }
  }
  // Starting with the name of a UI crate is not enough.
  EXPECT_FALSE(is_ui_crate("egui_wgpu"));
  EXPECT_FALSE(is_ui_crate("egui-glow"));
}

// The lists are compared as vectors, so the order counts as well: browser packages come in the
// order of the layer table.
TEST(LayerTable, BrowserPackagesAreTheLayersLessTheNativeOnes) {
  const std::set<std::string_view> rows = layer_names();
  // A native-only name without a row would exclude nothing from the list, so a misspelt one is
  // caught here.
  for (const std::string_view name : unique_names(k_native_only)) {
    EXPECT_TRUE(rows.contains(name)) << name << " is native-only but has no row";
  }
  std::vector<std::string> expected;
  for (const LayerRow &row : LAYERS) {
    if (std::find(k_native_only.begin(), k_native_only.end(), row.short_name) ==
        k_native_only.end()) {
      expected.push_back("velmora-" + std::string(row.short_name));
    }
  }
  EXPECT_EQ(browser_packages(), expected);
}

// The reference of the commands shows the tables as they are.
TEST(LayerTable, TheCommandsDocumentShowsTheTables) {
#ifndef COMMANDS_DOC_PATH
  // The build defines the macro when the document is there. Without it the test is reported as
  // skipped and not as passed.
  GTEST_SKIP() << "no docs/commands.md beside this ordel/";
#else
  const std::string doc = test::read_doc(COMMANDS_DOC_PATH);
  // With an empty text each search below would fail with a misleading message, so the test ends
  // here.
  ASSERT_FALSE(doc.empty()) << COMMANDS_DOC_PATH;

  // The table is built again from LAYERS in the document's own markup: one row for each layer, its
  // packages in table order. Layer by layer the loop goes through all rows, so the rows of LAYERS
  // need not be sorted for this.
  std::string table = "| Layer | Packages (without the `" + std::string(PACKAGE_PREFIX) +
                      "` prefix) |\n|---|---|\n";
  for (std::uint8_t layer = 0; layer <= UI_LAYER; ++layer) {
    std::string names;
    for (const LayerRow &row : LAYERS) {
      if (row.layer == layer) {
        // The first name opens with a backquote alone, later ones with a comma before it; each
        // closes its own.
        names += (names.empty() ? "`" : ", `") + std::string(row.short_name) + "`";
      }
    }
    table += "| " + std::to_string(layer) + " | " + names + " |\n";
  }
  // Searched in the document as it stands, because line breaks are part of a table. A failure
  // prints the expected table, ready to be copied into the document.
  EXPECT_NE(doc.find(table), std::string::npos) << "the layer table, as\n" << table;

  // Prose may be wrapped anywhere, so its sentences are searched in a text brought onto one line.
  const std::string text = one_line(doc);
  const std::vector<std::string> sentences = {
      prose_list(STANDALONE) + " may depend on no workspace package at all",
      "layer " + std::to_string(UI_LAYER) + " may use the UI crates " + prose_list(UI_CRATES) + ".",
      prose_list(EXEMPT_PACKAGES) + " stand outside the layering",
      "with `-p` for each of " + prose_list(browser_packages(), false) +
          ", and `-p velmora-web` last",
  };
  for (const std::string &sentence : sentences) {
    EXPECT_NE(text.find(sentence), std::string::npos) << sentence;
  }
#endif
}

// A dependency entry; `kind` is JSON text.
std::string repeat(std::string_view text, std::size_t times) {
  std::string result;
  for (std::size_t i = 0; i < times; ++i) {
    result += text;
  }
  return result;
}

// The name goes in without escaping, so it must hold no quote or backslash. A kind that is a
// string has to bring its own quotes, as in `"dev"`, while null is written bare.
std::string dep(const std::string &name, const std::string &kind = "null") {
  return R"({"name":")" + name + R"(","source":null,"req":"*","kind":)" + kind +
         R"(,"optional":false})";
}

// The dependencies are finished JSON objects, as dep() returns them. The version and the target
// are there to give the reader members that it has to pass over.
std::string package(const std::string &name, const std::vector<std::string> &deps = {}) {
  std::string list;
  for (const std::string &d : deps) {
    list += (list.empty() ? "" : ",") + d;
  }
  return R"({"name":")" + name + R"(","version":"0.1.0","dependencies":[)" + list +
         R"(],"targets":[{"kind":["lib"]}]})";
}

// Joins finished packages into a document. With an empty list it still has a `packages` member,
// unlike the bare `{}` used in one case below.
std::string metadata(const std::vector<std::string> &packages) {
  std::string list;
  for (const std::string &p : packages) {
    list += (list.empty() ? "" : ",") + p;
  }
  return R"({"packages":[)" + list + R"(],"workspace_members":[],"version":1})";
}

struct LayerCase {
  std::string json;
  // The violations expected, in order; an empty list means that the document breaks no rule.
  std::vector<std::string> lines;
};

void expect_lines(const std::vector<LayerCase> &cases) {
  for (const LayerCase &c : cases) {
    const auto lines = layer_violations(c.json);
    // ASSERT leaves this function only, so a document that cannot be read skips the later cases of
    // this list but not the rest of the calling test.
    ASSERT_TRUE(lines) << c.json << "\n" << lines.error().message;
    EXPECT_EQ(*lines, c.lines) << c.json;
  }
}

// A package must first have a row. Without one it gets a single line, as velmora-synth does in
// spite of its UI dependency, because the other rules need its layer. For each dependency the
// standalone rule then comes before the layer rule, and one dependency can break both:
// velmora-time on velmora-model gives two lines. Exempt packages are not judged at all.
TEST(LayerRules, JudgeEveryDependencyOfEveryLayeredPackage) {
  // Upward means a strictly higher layer, so velmora-engine and velmora-playback, both in layer 4,
  // may even name each other. Dev dependencies are passed over, while build ones count like normal
  // ones. The layer rule needs a row for the dependency, but the standalone rule goes by the
  // prefix alone: velmora-cli has no row and still counts against velmora-time. In the last case
  // the doubled prefix leaves the dependency without a row, so nothing is reported.
  expect_lines({
      {metadata({package("velmora-model", {dep("velmora-time"), dep("serde")}),
                 package("velmora-ui-egui", {dep("egui"), dep("eframe"), dep("winit")})}),
       {}},
      {metadata({}), {}},
      {"{}", {}},
      {metadata({package("velmora-synth", {dep("egui"), dep("velmora-ui-egui")})}),
       {"velmora-synth: not registered in ordel LAYERS"}},
      {metadata({package("velmora-model", {dep("velmora-engine")})}),
       {"velmora-model (L2) depends upward on velmora-engine (L4)"}},
      {metadata({package("velmora-engine", {dep("velmora-playback")}),
                 package("velmora-playback", {dep("velmora-engine")}),
                 package("velmora-clap-host", {dep("velmora-dsp"), dep("velmora-vst3-host")})}),
       {}},
      {metadata({package("velmora-dsp", {dep("velmora-time")})}),
       {"velmora-dsp is standalone but depends on velmora-time"}},
      {metadata({package("velmora-time", {dep("velmora-model")})}),
       {"velmora-time is standalone but depends on velmora-model",
        "velmora-time (L0) depends upward on velmora-model (L2)"}},
      {metadata({package("velmora-time", {dep("velmora-model", R"("dev")")})}), {}},
      {metadata({package("velmora-mix", {dep("velmora-engine", R"("build")")})}),
       {"velmora-mix (L3) depends upward on velmora-engine (L4)"}},
      {metadata({package("velmora-mix", {dep("velmora-model")})}), {}},
      {metadata({package("velmora-automation", {dep("egui")})}),
       {"velmora-automation (L5) depends on UI crate egui"}},
      {metadata({package("velmora-time", {dep("velmora-cli")})}),
       {"velmora-time is standalone but depends on velmora-cli"}},
      {metadata({package("velmora-cli", {dep("velmora-ui-egui"), dep("egui")}),
                 package("velmora-web", {dep("velmora-nothing")}),
                 package("velmora", {dep("winit")}), package("ordel", {dep("rfd")})}),
       {}},
      // Plain names: `dsp` is the layer-1 standalone package, and `time` is
      // no workspace dependency.
      {metadata({package("dsp", {dep("time")})}), {}},
      {metadata({package("velmora-velmora-model", {dep("velmora-velmora-engine")})}), {}},
  });
}

TEST(LayerRules, ReportsEveryViolationInDocumentOrder) {
  // Lines follow the packages as they stand and, within a package, its dependencies; nothing is
  // sorted or merged. velmora-model names velmora-engine three times and gets two lines: one for
  // the normal entry, one for the build entry and none for the dev entry.
  expect_lines({
      {metadata(
           {package("velmora-video", {dep("velmora-midi"), dep("egui")}), package("velmora-extra"),
            package("velmora-model", {dep("velmora-engine"), dep("velmora-engine", R"("build")"),
                                      dep("velmora-engine", R"("dev")")})}),
       {"velmora-video is standalone but depends on velmora-midi",
        "velmora-video (L0) depends on UI crate egui",
        "velmora-extra: not registered in ordel LAYERS",
        "velmora-model (L2) depends upward on velmora-engine (L4)",
        "velmora-model (L2) depends upward on velmora-engine (L4)"}},
  });
}

// A name that is missing or no string is read as empty, which is why such lines start with a
// colon. A `packages` member that is no array holds no packages, but each element of a real array
// counts as one, whatever its type. Of the five elements `1`, `null`, a string, an array and an
// object, the first four give a line each; the fifth is a good velmora-model without dependencies.
// An unnamed dependency has no workspace prefix and breaks no rule here.
TEST(LayerRules, TakeOddShapesLeniently) {
  // A repeated member replaces the earlier one as a whole, even when the later one is null: a
  // second `name` of null leaves the name empty, and a second `dependencies` drops the first list.
  // For `kind` the last one decides, so dev followed by build is judged and build followed by dev
  // is not. In the last case 2000 escapes of 6 bytes, 12000 in all, become 6000 replacement
  // characters of 3 bytes, 18000 in all, so a buffer as long as the source would be too small.
  expect_lines({
      // Missing or mistyped members take their defaults.
      {R"({"packages":[{"dependencies":[{"name":"velmora-engine"}]}]})",
       {": not registered in ordel LAYERS"}},
      {R"({"packages":[{"name":7}]})", {": not registered in ordel LAYERS"}},
      {R"({"packages":{"name":"velmora-x"}})", {}},
      {R"({"packages":"velmora-x"})", {}},
      {R"(["velmora-x"])", {}},
      {R"("velmora-x")", {}},
      {"null", {}},
      {R"({"packages":[{"name":"velmora-model","dependencies":{"name":"velmora-engine"}}]})", {}},
      {R"({"packages":[{"name":"velmora-model","dependencies":[{"name":["velmora-engine"]}]}]})",
       {}},
      // Elements that are not objects.
      {R"({"packages":[1,null,"velmora-model",[{"name":"velmora-x"}],{"name":"velmora-model"}]})",
       {": not registered in ordel LAYERS", ": not registered in ordel LAYERS",
        ": not registered in ordel LAYERS", ": not registered in ordel LAYERS"}},
      {R"({"packages":[{"name":"velmora-model","dependencies":[1,"velmora-engine",[],{}]}]})", {}},
      // kind: a string other than "dev", null or another type is normal.
      {R"({"packages":[{"name":"velmora-model","dependencies":[
           {"name":"velmora-engine","kind":"normal"},{"name":"velmora-engine","kind":false},
           {"name":"velmora-engine","kind":{"dev":true}},{"name":"velmora-engine","kind":"Dev"},
           {"name":"velmora-engine"}]}]})",
       std::vector<std::string>(5, "velmora-model (L2) depends upward on velmora-engine (L4)")},
      // Member order does not matter; a later duplicate replaces the earlier.
      {R"({"packages":[{"dependencies":[{"kind":null,"name":"velmora-engine"}],
           "name":"velmora-model"}]})",
       {"velmora-model (L2) depends upward on velmora-engine (L4)"}},
      {R"({"packages":[{"name":"velmora-x","name":"velmora-model",
           "dependencies":[{"name":"velmora-engine"}],"dependencies":[{"name":"velmora-time"}]}]})",
       {}},
      {R"({"packages":[{"name":"velmora-model","name":null}]})",
       {": not registered in ordel LAYERS"}},
      {R"({"packages":[{"name":"velmora-model","dependencies":[
           {"name":"velmora-engine","kind":"dev","kind":"build"},
           {"name":"velmora-engine","kind":"build","kind":"dev"},
           {"name":"velmora-engine","name":"serde"}]}]})",
       {"velmora-model (L2) depends upward on velmora-engine (L4)"}},
      {R"({"packages":[{"name":"velmora-x"}],"packages":[{"name":"velmora-y"}]})",
       {"velmora-y: not registered in ordel LAYERS"}},
      {R"({"packages":[{"name":"velmora-x"}],"packages":null})", {}},
      // Members elsewhere are not read, however they are named.
      {R"({"resolve":{"packages":[{"name":"velmora-x"}]},"metadata":{"name":"velmora-x"}})", {}},
      {R"({"packages":[{"name":"velmora-model","targets":[{"name":"velmora-x",
           "dependencies":[{"name":"velmora-engine"}]}]}]})",
       {}},
      // Names are decoded; numbers of any size are read without complaint.
      {R"({"packages":[{"name":"velmora-\u0078\n","version":1e400,"id":-123456789012345678901234567890,
           "dependencies":[]}]})",
       {"velmora-x\n: not registered in ordel LAYERS"}},
      {R"({"packages":[],"size":)" + std::string(400, '9') + "}", {}},
      // An unpaired low surrogate cannot stand in the text of a line.
      {R"({"packages":[{"name":"velmora-x\udc00"}]})",
       {"velmora-x\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD: not registered in ordel LAYERS"}},
      // Repaired names take more room than the text they stand in.
      {R"({"packages":[{"name":")" + repeat("\\udc00", 2000) + R"("}]})",
       {repeat("\xEF\xBF\xBD", 6000) + ": not registered in ordel LAYERS"}},
  });
}

// Lines count from 1. The column is the number of bytes read on the line, the faulty one included,
// so at the end of the text it is the length of the last line, and 0 right after a newline.
TEST(LayerRules, DescribeJsonFaultsWithLineAndColumn) {
  // In `[01]` the 0 is a whole number, so the fault is the 1 after it, at column 3. In `[1.]` the
  // fault is the bracket where a digit has to follow. A lone high surrogate is noticed at the
  // quote in its place, column 9, but a wrong second escape only at its last digit, column 14. The
  // bytes E2 82 fail at the quote that should have continued them, column 5. The 400 nines end at
  // column 401, so the bracket after the point is at 403.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {" \n\t", "EOF while parsing a value at line 2 column 1"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"{}\n\n  {}", "trailing characters at line 3 column 3"},
      {std::string("{}\0", 3), "trailing characters at line 1 column 3"},
      {"{\"packages\":[\n{\"name\":\"velmora-x\"}", "EOF while parsing a list at line 2 column 20"},
      {"{\"packages\":", "EOF while parsing a value at line 1 column 12"},
      {"{\"packages\"", "EOF while parsing an object at line 1 column 11"},
      {"{\"a\":1\n", "EOF while parsing an object at line 2 column 0"},
      {"{\"name\":\"velm", "EOF while parsing a string at line 1 column 13"},
      {"{\"a\":tru", "EOF while parsing a value at line 1 column 8"},
      {"[1,]", "expected value at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\":1,}", "expected a member name at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[01]", "expected `,` or `]` at line 1 column 3"},
      {"[1.]", "invalid number at line 1 column 4"},
      {"[1e400 x]", "expected `,` or `]` at line 1 column 8"},
      {"[" + std::string(400, '9') + ".]", "invalid number at line 1 column 403"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{'a':1}", "expected a member name at line 1 column 2"},
      {"[1] // note", "trailing characters at line 1 column 5"},
      {"[\"a\tb\"]", "control character in string at line 1 column 4"},
      {"[\"a\\qb\"]", "invalid escape at line 1 column 5"},
      {"[\"\\u12x4\"]", "invalid escape at line 1 column 7"},
      {"[\"\\ud800\"]", "unpaired surrogate in string at line 1 column 9"},
      {"[\"\\ud800\\u0041\"]", "unpaired surrogate in string at line 1 column 14"},
      {"[\"\\ud80", "EOF while parsing a string at line 1 column 7"},
      {"[\"a\xFF\"]", "invalid UTF-8 in string at line 1 column 4"},
      {"[\"\xE2\x82\"]", "invalid UTF-8 in string at line 1 column 5"},
      {"[\"\xF0\x9F\x8E", "EOF while parsing a string at line 1 column 5"},
      {"[\xC3\xA9]", "expected value at line 1 column 2"},
  };
  for (const auto &[json, message] : cases) {
    const auto lines = layer_violations(json);
    // A fault anywhere leaves no list at all. One case breaks off after a complete velmora-x,
    // which has no row, and yet only the fault is returned.
    ASSERT_FALSE(lines) << json;
    EXPECT_EQ(lines.error().message, message) << json;
  }
}

TEST(LayerRules, ReadsOrRefusesDeepNestingWithoutRecursion) {
  // With a million levels, a reader that called itself for each one would run out of stack.
  constexpr std::size_t k_depth = 1'000'000;
  const std::string open(k_depth, '[');
  const std::string close(k_depth, ']');
  // The outermost value is an array and has no `packages` member, so there is nothing to report.
  EXPECT_EQ(layer_violations(open + close).value().size(), 0u);
  // Each open bracket takes one column, so the text ends at column 1000000, where the innermost
  // array still waits for a value.
  EXPECT_EQ(layer_violations(open).error().message,
            "EOF while parsing a value at line 1 column 1000000");

  std::string objects;
  // Each level `{"a":` is five bytes long, which gives column 5000000 at the end of this text.
  for (std::size_t i = 0; i < k_depth; ++i) {
    objects += R"({"a":)";
  }
  // The nesting stands in a member of a package that the rules do not use. After it the package,
  // the list and the document are closed, so the reader has to find its way back to the package to
  // report it.
  const std::string deep = R"({"packages":[{"name":"velmora-x","deep":)" + objects + "1" +
                           std::string(k_depth, '}') + "}]}";
  EXPECT_EQ(layer_violations(deep).value(),
            std::vector<std::string>{"velmora-x: not registered in ordel LAYERS"});
  EXPECT_EQ(layer_violations(objects).error().message,
            "EOF while parsing a value at line 1 column 5000000");
}

// The dependencies of a package are asked for by passing it back to the metadata it came from.
// velmora-b has none and stands between two packages that have some, so a mistake in where one
// package's share ends would show up in its neighbours.
TEST(Metadata, KeepsPackagesAndDependenciesInDocumentOrder) {
  const auto read = read_metadata(
      metadata({package("velmora-a", {dep("x"), dep("y", R"("dev")")}), package("velmora-b"),
                package("velmora-c", {dep("z", R"("build")")})}));
  ASSERT_TRUE(read);
  const auto packages = read->packages();
  // ASSERT ends the test on a wrong count, before an index below could go past the end. The same
  // holds for the counts of dependencies.
  ASSERT_EQ(packages.size(), 3u);
  EXPECT_EQ(packages[0].name, "velmora-a");
  EXPECT_EQ(packages[2].name, "velmora-c");
  const auto a = read->dependencies(packages[0]);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].name, "x");
  // A null kind is an ordinary dependency; the string `dev` sets the flag.
  EXPECT_FALSE(a[0].dev);
  EXPECT_EQ(a[1].name, "y");
  EXPECT_TRUE(a[1].dev);
  EXPECT_TRUE(read->dependencies(packages[1]).empty());
  ASSERT_EQ(read->dependencies(packages[2]).size(), 1u);
  EXPECT_EQ(read->dependencies(packages[2])[0].name, "z");
}

} // namespace
} // namespace ordel
