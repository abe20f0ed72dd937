#include "release/set_record.h"

#include <gtest/gtest.h>

#include <map>

#include "release/manifest_toml.h"

namespace ordel {
namespace {

const std::vector<std::string> k_key = {"dependencies", "b", "version"};

// A record reads back as written, fields with any bytes included, and
// every text cut short of it or longer reads as none, as do other files.
TEST(SetRecord, ReadsWholeRecordsOnly) {
  const SetRecord record{"/w",
                         "0.4.0",
                         {{"crates/a b/Cargo.toml",
                           {"dependencies", std::string("b") + '\0' + "12:x", "version"},
                           ">=0.3.0, <=0.4.0",
                           "=0.3.0"},
                          {"Cargo.toml", {}, "", ""}}};
  const std::string text = record_text(record);
  EXPECT_EQ(read_record(text), record);
  for (std::size_t size = 0; size < text.size(); ++size) {
    EXPECT_FALSE(read_record(text.substr(0, size))) << size;
  }
  EXPECT_FALSE(read_record(text + "x"));
  EXPECT_FALSE(read_record("0" + text));
  EXPECT_FALSE(read_record("[workspace]\n"));
  EXPECT_FALSE(read_record("999999999999999999999999:"));
  const SetRecord empty{"/w", "0.1.0", {}};
  EXPECT_EQ(read_record(record_text(empty)), empty);
}

TEST(SetRecord, TagsNamesAndPaths) {
  EXPECT_EQ(checkout_tag("/w").size(), 16U);
  EXPECT_NE(checkout_tag("/w"), checkout_tag("/w2"));
  EXPECT_EQ(checkout_tag("/w"), checkout_tag("/w"));
  EXPECT_EQ(record_tag(record_name(checkout_tag("/w"))), checkout_tag("/w"));
  for (const char *other : {"ordel-version.lock", "ordel-version-0123456789abcdeg.pending",
                            "ordel-version-0123456789abcdef.pending~", "Cargo.toml"}) {
    EXPECT_EQ(record_tag(other), std::nullopt) << other;
  }
  for (const char *plain : {"Cargo.toml", "crates/a b/Cargo.toml"}) {
    EXPECT_TRUE(is_plain_relative_path(plain)) << plain;
  }
  for (const char *other :
       {"", "/etc/passwd", "../Cargo.toml", "a/../../b", "a//b", "./a", "a/", "C:/x", "a\\..\\b"}) {
    EXPECT_FALSE(is_plain_relative_path(other)) << other;
  }
  EXPECT_EQ(escaped("9.9.9\n\x1b[31m\ta\r\x7f/\\"), "9.9.9\\n\\x1b[31m\\ta\\r\\x7f/\\");
}

// Which record in `target` is the checkout's: its own by its tag, or the
// one record of a checkout that it was copied or moved from; never the
// record of a checkout that shares this very `target`.
TEST(SetRecord, FindsTheCheckoutsOwnRecord) {
  const std::string own = record_name(checkout_tag("/w"));
  const std::string other = record_name(checkout_tag("/v"));
  const std::string third = record_name(checkout_tag("/u"));
  const auto of = [](const std::string &root, const std::string &manifest = "a/Cargo.toml") {
    return record_text({root, "0.4.0", {{manifest, k_key, ">=0.3.0, <=0.4.0", "0.3.0"}}});
  };
  // The roots whose `target` is this checkout's.
  const std::vector<std::string> sharing = {"/v", "/s"};
  struct Case {
    std::string name;
    std::vector<RecordFile> files;
    // The file taken, and the fault; none when no file is the checkout's.
    std::optional<std::size_t> file;
    std::string fault;
  };
  const std::vector<Case> cases = {
      {"none", {}, std::nullopt, ""},
      {"its own", {{other, of("/v")}, {own, of("/w")}}, 1, ""},
      {"a moved or copied one", {{other, of("/m")}}, 0, ""},
      {"one of a checkout sharing target", {{other, of("/v")}}, std::nullopt, ""},
      {"its own tag naming a sharing checkout", {{own, of("/s")}}, std::nullopt, ""},
      {"its own tag naming an absent one", {{own, of("/gone")}}, 0, ""},
      {"two carried ones", {{other, of("/m")}, {third, of("/n")}}, std::nullopt, ""},
      {"a carried one beside a sharing one", {{other, of("/v")}, {third, of("/m")}}, 1, ""},
      {"its own, not whole", {{own, "[workspace]\n"}}, 0, "it is no whole record of a version set"},
      {"another, not whole", {{other, "[workspace]\n"}}, std::nullopt, ""},
      {"its own, naming a path outside",
       {{own, of("/w", "../x\n.toml")}},
       0,
       "it names ../x\\n.toml, which is no manifest of this workspace"},
      {"a carried one naming a path outside", {{other, of("/m", "/etc/passwd")}}, std::nullopt, ""},
  };
  for (const Case &c : cases) {
    const auto shares = [&sharing](const std::string &root) {
      return std::find(sharing.begin(), sharing.end(), root) != sharing.end();
    };
    const std::optional<OwnRecord> found = own_record(c.files, "/w", checkout_tag("/w"), shares);
    ASSERT_EQ(found.has_value(), c.file.has_value()) << c.name;
    if (found) {
      EXPECT_EQ(found->file, *c.file) << c.name;
      EXPECT_EQ(found->fault, c.fault) << c.name;
      EXPECT_EQ(found->record.has_value(), c.fault.empty()) << c.name;
    }
  }
}

// A bridge still in place reads as the requirement it replaced, in that
// requirement's form at the version its package has now; what is no
// recorded bridge at its key is the manifest's own.
TEST(SetRecord, ReadsBridgesBackAsTheRequirementsTheyReplaced) {
  struct Case {
    std::string now;
    std::string in_manifest;
    RecordedBridge bridge;
    std::string read;
  };
  const RecordedBridge eq{"a/Cargo.toml", k_key, ">=0.3.0, <=0.4.0", "=0.3.0"};
  const std::vector<Case> cases = {
      {"0.3.0", ">=0.3.0, <=0.4.0", eq, "=0.3.0"},
      {"0.4.0", ">=0.3.0, <=0.4.0", eq, "=0.4.0"},
      {"0.4.0", ">=0.3.0, <=0.4.0", {"a/Cargo.toml", k_key, eq.bridge, "0.3"}, "0.4.0"},
      {"0.4.0", ">=0.3.0, <=0.4.0", {"a/Cargo.toml", k_key, eq.bridge, " ~ 0.3"}, " ~ 0.4.0"},
      // a range reads as written, as it did before
      {"0.4.0", ">=0.3.0, <=0.4.0", {"a/Cargo.toml", k_key, eq.bridge, ">=0.3, <1"}, ">=0.3, <1"},
      // edited since, at another key, in another manifest: the manifest's own
      {"0.3.0", "~0.3.0", eq, "~0.3.0"},
      {"0.3.0", ">=0.3.0, <=0.4.0", {"a/Cargo.toml", {"x"}, eq.bridge, "=0.3.0"}, eq.bridge},
      {"0.3.0", ">=0.3.0, <=0.4.0", {"b/Cargo.toml", k_key, eq.bridge, "=0.3.0"}, eq.bridge},
      // what would not read inside the manifest's quotes is not put there
      {"0.3.0", ">=0.3.0, <=0.4.0", {"a/Cargo.toml", k_key, eq.bridge, "\"0.3"}, eq.bridge},
  };
  for (const Case &c : cases) {
    const std::string text =
        "[dependencies]\nb = { path = \"../b\", version = \"" + c.in_manifest + "\" }\n";
    const auto values = scan_toml(text);
    ASSERT_TRUE(values);
    StringViewSet dirs;
    dirs.insert("/w/b");
    const auto requirements = internal_requirements("/w/a", *values, dirs, sys::PathStyle::posix);
    const SetRecord record{"/w", "0.4.0", {c.bridge}};
    const ReadBack read = read_back(record, "a/Cargo.toml", requirements, Version::parse(c.now));
    EXPECT_EQ(apply_edits(text, read.edits),
              "[dependencies]\nb = { path = \"../b\", version = \"" + c.read + "\" }\n")
        << c.bridge.replaced << " at " << c.now;
    EXPECT_EQ(read.bridges.size(), c.read == c.in_manifest ? 0U : 1U);
  }
}

} // namespace
} // namespace ordel
