// Inputs far outside the normal: huge lines and absurd header fields.
#include <fstream>

#include "support/workspace.h"

namespace ordel::test {
namespace {

using ExtremeInput = WorkspaceTest;

// A version line of 10 MB: the value, then a comment of Unicode
// whitespace, which is passed over when reading and kept when setting.
TEST_F(ExtremeInput, ManifestWithATenMegabyteLine) {
  std::string padding;
  while (padding.size() < (10u << 20)) {
    padding += "\xE3\x80\x80\t\xC2\xA0 \xE2\x80\x83";
  }
  const std::string tail = "\nedition = \"2021\"\n";
  write("Cargo.toml", "[workspace.package]\nversion = \"0.3.0\" #" + padding + tail);
  respond_root_metadata();

  Outcome outcome = ordel({"version"});
  EXPECT_EQ(outcome.out, "0.3.0\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;

  outcome = ordel({"version", "set", "1.0.0"});
  EXPECT_EQ(outcome.out, "version: 0.3.0 -> 1.0.0\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(read(root() / "Cargo.toml"),
            "[workspace.package]\nversion = \"1.0.0\" #" + padding + tail);
}

// A listing of 100 MB, its directories changing from line to line: every
// line is judged, down to the one uncredited asset at its end.
TEST_F(ExtremeInput, HundredMegabyteListing) {
  std::string listing;
  listing.reserve((100u << 20) + 64);
  for (std::size_t i = 0; listing.size() < (100u << 20); ++i) {
    listing += "assets/sounds/take-" + std::to_string(i % 97) + "/" + std::to_string(i) + ".wav\n";
  }
  listing += "late.png";
  respond("git", listing);
  write("ATTRIBUTION.md", "| `assets/sounds/` | CC0 |\n");
  const Outcome outcome = ordel({"assets"});
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "ordel: assets without an ATTRIBUTION.md row:\n  late.png\n");
  EXPECT_EQ(outcome.status, 1);
}

std::string big_endian(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

// The 24 bytes that ico reads of a PNG: signature, first chunk length and
// type, width and height.
std::string png_header(std::uint32_t chunk_length, std::uint32_t width, std::uint32_t height) {
  return "\x89PNG\r\n\x1A\n" + big_endian(chunk_length) + "IHDR" + big_endian(width) +
         big_endian(height);
}

// Sides that read as negative or zero when taken as signed numbers, and a
// first chunk that claims 4 GiB, in a file of nothing but the header.
TEST_F(ExtremeInput, PngHeadersWithExtremeSizes) {
  const std::string refusal = "ordel: icon images must be square and at most 256 px, got ";
  struct HeaderCase {
    std::string png;
    std::string err; // empty: stored unchanged
  };
  const std::vector<HeaderCase> cases = {
      {png_header(13, 0x80000000, 0x80000000), refusal + "2147483648x2147483648\n"},
      {png_header(13, 0xFFFFFFFF, 0), refusal + "4294967295x0\n"},
      {png_header(13, 0xFFFFFF00, 0xFFFFFF00), refusal + "4294967040x4294967040\n"},
      {png_header(0xFFFFFFFF, 256, 256), ""},
  };
  for (const HeaderCase &c : cases) {
    std::ofstream(elsewhere() / "in.png", std::ios::binary) << c.png;
    fs::remove(elsewhere() / "out.ico");
    const Outcome outcome = ordel({"ico", "out.ico", "in.png"});
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(outcome.status, c.err.empty() ? 0 : 1);
    if (c.err.empty()) {
      EXPECT_EQ(outcome.out, "out.ico: 1 images, 46 bytes\n");
      EXPECT_EQ(read(elsewhere() / "out.ico").substr(6),
                std::string("\0\0\0\0\x01\0\x20\0", 8) + std::string("\x18\0\0\0\x16\0\0\0", 8) +
                    c.png);
    } else {
      EXPECT_FALSE(fs::exists(elsewhere() / "out.ico"));
    }
  }
}

} // namespace
} // namespace ordel::test
