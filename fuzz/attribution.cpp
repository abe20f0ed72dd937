// A listing and an attribution text against the asset check, differential:
// the indexed matcher agrees with the literal substring rule on every
// listed path, and the unattributed assets are exactly those that the
// literal rule leaves out, whether the listing comes whole or in pieces.
// The input's first NUL byte (which no path holds) ends the listing; the
// rest is the attribution text.
//
// The decoding of listed lines, against git's quoting rule written out
// here: every line decodes to valid UTF-8, and every line and the whole
// listing, taken as a file name, come back from git's quoting of them as
// that name, with and without core.quotePath.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "checks/attribution.h"
#include "checks/listed_path.h"
#include "reference/attribution_reference.h"
#include "util/lines.h"
#include "util/utf8.h"

namespace ordel::fuzz {
namespace {

bool is_control(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

// How `git ls-files` prints a file name: as it is, unless it holds a double
// quote, a backslash, a control character or, with core.quotePath, a byte
// above 0x7F; then between double quotes, with \a \b \t \n \v \f \r \" \\
// for those bytes and three octal digits for every other byte that caused
// quoting.
std::string git_quoted(std::string_view name, bool quote_path) {
  const auto needs_quoting = [&](unsigned char c) {
    return is_control(c) || c == '"' || c == '\\' || (quote_path && c >= 0x80);
  };
  if (std::none_of(name.begin(), name.end(), needs_quoting)) {
    return std::string(name);
  }
  constexpr std::string_view k_letters = "abtnvfr";
  std::string quoted = "\"";
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= '\a' && byte <= '\r') {
      quoted += '\\';
      quoted += k_letters[byte - '\a'];
    } else if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (needs_quoting(byte)) {
      quoted += '\\';
      quoted += static_cast<char>('0' + (byte >> 6));
      quoted += static_cast<char>('0' + (byte >> 3 & 7));
      quoted += static_cast<char>('0' + (byte & 7));
    } else {
      quoted += c;
    }
  }
  quoted += '"';
  return quoted;
}

// Any line: a valid UTF-8 path, the line itself but for replacements
// unless it is a well-formed quoted one, shown on one line.
void check_any_line(std::string_view line) {
  std::string storage;
  const std::string path(listed_path(line, storage));
  require(is_valid_utf8(path), "a listed path is valid UTF-8");
  std::string bytes;
  if (!unquote_git_path(line, bytes)) {
    require(path == to_utf8_lossy(line), "a line that is not well formed stands as it is");
  } else {
    require(path == to_utf8_lossy(bytes), "a quoted line is the bytes it stands for");
  }
  const std::string shown = shown_path(line, path);
  require(is_valid_utf8(shown), "a shown path is valid UTF-8");
  require(shown.find('\n') == std::string::npos || line.find('\n') != std::string_view::npos,
          "a path is shown on a line of its own");
}

// A file name that git prints: its path is the name, decoded as UTF-8.
void check_name(std::string_view name) {
  const std::string decoded = to_utf8_lossy(name);
  const bool has_control = std::any_of(name.begin(), name.end(), is_control);
  for (const bool quote_path : {true, false}) {
    const std::string line = git_quoted(name, quote_path);
    std::string storage;
    const std::string_view path = listed_path(line, storage);
    require(path == decoded, "a name comes back from git's quoting of it");
    if (line != name) {
      std::string bytes;
      require(unquote_git_path(line, bytes) && bytes == name,
              "git's quoting of a name unquotes to its bytes");
    }
    require(shown_path(line, path) == (has_control ? to_utf8_lossy(line) : decoded),
            "a name is shown as decoded, or as printed when it holds a control character");
  }
}

} // namespace
} // namespace ordel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace ordel;
  using fuzz::require;
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view listing = input.substr(0, nul);
  const std::string_view text = nul == std::string_view::npos ? "" : input.substr(nul + 1);

  const AttributionIndex index(text);
  for_each_line(listing, [&](std::string_view line) {
    fuzz::check_any_line(line);
    fuzz::check_name(line);
    std::string storage;
    const std::string_view path = listed_path(line, storage);
    require(has_attribution(path, index) == reference::has_attribution(path, text),
            "the index agrees with the literal rule");
  });
  fuzz::check_name(listing);
  const std::vector<std::string> missing = unattributed_assets(listing, text);
  require(missing == reference::unattributed_assets(listing, text),
          "the unattributed assets are those the literal rule leaves out");

  // In pieces of 1 to 13 bytes, as the listing's own bytes choose.
  ListingJudge judge(text);
  for (std::size_t at = 0; at < listing.size();) {
    const std::size_t length = 1 + static_cast<unsigned char>(listing[at]) % 13;
    judge.feed(listing.substr(at, length));
    at += length;
  }
  require(judge.finish() == missing, "a listing in pieces gives what it gives whole");
  return 0;
}
