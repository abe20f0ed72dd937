// `ordel ico` run in a directory outside the workspace.
#include <fstream>

#include "support/error_texts.h"
#include "support/png.h"
#include "support/workspace.h"

namespace ordel::test {
namespace {

const std::string k_usage_ico = "ordel: usage: cargo ordel ico <out.ico> <in.png>\xE2\x80\xA6\n";

std::string little_endian(std::uint64_t value, std::size_t bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes; ++i) {
    out += static_cast<char>((value >> (8 * i)) & 0xFF);
  }
  return out;
}

std::string entry(char side, std::size_t size, std::size_t offset) {
  return std::string{side, side, '\0', '\0', '\x01', '\0', '\x20', '\0'} + little_endian(size, 4) +
         little_endian(offset, 4);
}

class Ico : public WorkspaceTest {
protected:
  // Writes a file in elsewhere(), where ordel runs.
  static void put(const std::string &name, const std::string &bytes) {
    fs::create_directories((elsewhere() / name).parent_path());
    std::ofstream(elsewhere() / name, std::ios::binary) << bytes;
  }
};

TEST_F(Ico, WritesOneImageRelativeToTheCurrentDirectory) {
  const std::string png = make_png(256);
  put("icon-256.png", png);
  fs::create_directories(elsewhere() / "icons");
  const Outcome outcome = ordel({"ico", "icons/app.ico", "icon-256.png"});
  EXPECT_EQ(outcome.out,
            "icons/app.ico: 1 images, " + std::to_string(22 + png.size()) + " bytes\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(read(elsewhere() / "icons/app.ico"),
            std::string("\0\0\x01\0\x01\0", 6) + entry('\0', png.size(), 22) + png);
  EXPECT_FALSE(fs::exists(root() / "icons"));
}

TEST_F(Ico, WritesImagesInArgumentOrderOverAnExistingFile) {
  const std::string a = make_png(16);
  const std::string b = make_png(32);
  put("a.png", a);
  put("b.png", b);
  put("app.ico", std::string(100000, 'x'));
  const fs::path output = elsewhere() / "app.ico";
  const Outcome outcome = ordel({"ico", output.string(), "a.png", "b.png", "a.png"});
  const std::size_t total = 54 + 2 * a.size() + b.size();
  EXPECT_EQ(outcome.out, output.string() + ": 3 images, " + std::to_string(total) + " bytes\n");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(read(output), std::string("\0\0\x01\0\x03\0", 6) + entry(16, a.size(), 54) +
                              entry(32, b.size(), 54 + a.size()) +
                              entry(16, a.size(), 54 + a.size() + b.size()) + a + b + a);
}

TEST_F(Ico, OutputMayBeOneOfTheInputs) {
  const std::string png = make_png(48);
  put("same.png", png);
  const Outcome outcome = ordel({"ico", "same.png", "same.png"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(read(elsewhere() / "same.png"),
            std::string("\0\0\x01\0\x01\0", 6) + entry(48, png.size(), 22) + png);
}

TEST_F(Ico, RefusesBeforeWritingAnything) {
  const std::string size_message = "ordel: icon images must be square and at most 256 px, got ";
  put("a.png", make_png(16));
  put("wide.png", make_png(16).replace(16, 8, std::string("\0\0\0\x30\0\0\0\x20", 8)));
  put("big.png", make_png(257));
  put("photo.jpg",
      std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0\xFF\xDB\0C", 24));
  fs::create_directories(elsewhere() / "folder");
  struct RefusalCase {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<RefusalCase> cases = {
      {{"ico"}, k_usage_ico},
      {{"ico", "out.ico"}, "ordel: need at least one PNG\n"},
      {{"ico", "out.ico", "photo.jpg", "missing.png", "a.png"},
       "ordel: read missing.png: " + k_not_found + "\n"},
      {{"ico", "out.ico", "a.png", "folder"}, "ordel: read folder: " + k_is_directory + "\n"},
      {{"ico", "out.ico", "a.png", "photo.jpg", "wide.png"}, "ordel: not a PNG file\n"},
      {{"ico", "out.ico", "a.png", "wide.png", "photo.jpg"}, size_message + "48x32\n"},
      {{"ico", "out.ico", "big.png"}, size_message + "257x257\n"},
      {{"ico", "folder", "a.png"}, "ordel: write folder: " + k_is_directory + "\n"},
      {{"ico", "nowhere/out.ico", "a.png"},
       "ordel: write nowhere/out.ico: " + k_path_not_found + "\n"},
  };
  put("out.ico", "earlier icon");
  for (const RefusalCase &c : cases) {
    const Outcome outcome = ordel(c.args);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(read(elsewhere() / "out.ico"), "earlier icon") << c.err;
  }
  EXPECT_FALSE(fs::exists(elsewhere() / "nowhere"));
}

TEST_F(Ico, RefusesMoreImagesThanTheCountHoldsAfterReadingAll) {
#ifdef _WIN32
  GTEST_SKIP() << "a Windows command line holds at most 32,767 characters";
#endif
  put("a.png", make_png(1));
  put("photo.jpg", "\xFF\xD8\xFF\xE0");
  std::vector<std::string> args{"ico", "out.ico"};
  args.insert(args.end(), 65535, "a.png");
  args.push_back("photo.jpg");
  Outcome outcome = ordel(args);
  EXPECT_EQ(outcome.err, "ordel: at most 65535 PNGs fit in an icon file\n");
  EXPECT_EQ(outcome.status, 1);
  args.back() = "missing.png";
  outcome = ordel(args);
  EXPECT_EQ(outcome.err, "ordel: read missing.png: " + k_not_found + "\n");
  EXPECT_FALSE(fs::exists(elsewhere() / "out.ico"));
}

// icoutils' icotool reads the file independently, and writes the same bytes
// when it stores the same PNGs raw.
TEST_F(Ico, AgreesWithIcotool) {
#ifdef _WIN32
  GTEST_SKIP() << "the real tool is a Linux program here";
#endif
  put("icon-16.png", make_png(16, 1));
  put("icon-32.png", make_png(32, 2));
  put("icon-256.png", make_png(256, 3));
  ASSERT_EQ(ordel({"ico", "app.ico", "icon-16.png", "icon-32.png", "icon-256.png"}).status, 0);

  const Outcome listed = run("icotool", {"-l", "app.ico"}, elsewhere());
  EXPECT_EQ(listed.out,
            "--icon --index=1 --width=16 --height=16 --bit-depth=32 --palette-size=0\n"
            "--icon --index=2 --width=32 --height=32 --bit-depth=32 --palette-size=0\n"
            "--icon --index=3 --width=256 --height=256 --bit-depth=32 --palette-size=0\n");
  EXPECT_EQ(listed.status, 0) << listed.err;

  const Outcome created = run(
      "icotool",
      {"-c", "-o", "oracle.ico", "-r", "icon-16.png", "-r", "icon-32.png", "-r", "icon-256.png"},
      elsewhere());
  ASSERT_EQ(created.status, 0) << created.err;
  EXPECT_EQ(read(elsewhere() / "app.ico"), read(elsewhere() / "oracle.ico"));
}

} // namespace
} // namespace ordel::test
