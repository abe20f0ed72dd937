// Manifest text and a version value against find_version_line,
// current_version and set_version. The input's first line is the value, the
// rest is the manifest.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "release/manifest_version.h"

namespace ordel::fuzz {
namespace {

// The stretches of the text cut after each LF, each with its line ending.
std::vector<std::string_view> pieces(std::string_view text) {
  std::vector<std::string_view> result;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    const std::size_t length = lf == std::string_view::npos ? text.size() : lf + 1;
    result.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return result;
}

std::string_view line_ending(std::string_view piece) {
  if (piece.ends_with("\r\n")) {
    return "\r\n";
  }
  return piece.ends_with('\n') ? "\n" : "";
}

// The version grammar written as a regular expression, independently of the
// hand-written validator. std::regex recurses per character, so long values
// are left to the other checks.
std::optional<bool> grammar_accepts(std::string_view value) {
  if (value.size() > 256) {
    return std::nullopt;
  }
  static const std::regex k_grammar("(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)"
                                    "(-[0-9A-Za-z-]+(\\.[0-9A-Za-z-]+)*)?");
  return std::regex_match(value.begin(), value.end(), k_grammar);
}

void check_current(std::string_view manifest, const TaskResult<VersionLine> &line) {
  const TaskResult<std::string> current = current_version(manifest);
  if (!line) {
    require(!current && current.error().message == line.error().message,
            "current_version fails as find_version_line does");
    return;
  }
  const std::vector<std::string_view> all = pieces(manifest);
  require(line->number < all.size(), "the version line exists");
  const std::string_view piece = all[line->number];
  require(line->text == piece.substr(0, piece.size() - line_ending(piece).size()),
          "the version line is that line's text without its ending");
  if (!current) {
    require(current.error().message == "empty [workspace.package] version",
            "current_version fails only on an empty value");
    return;
  }
  require(!current->empty() && current->front() != '"' && current->back() != '"',
          "the value is non-empty and has no quote at its ends");
  require(line->text.find(*current) != std::string::npos, "the value comes from the line");
}

void check_set(std::string_view manifest, std::string_view value,
               const TaskResult<VersionLine> &line) {
  const TaskResult<std::string> set = set_version(manifest, value);
  const std::string refusal =
      "`" + std::string(value) + "` is not a version like 1.2.3 or 1.2.3-rc.1";
  const std::optional<bool> valid = grammar_accepts(value);
  if (!set) {
    const std::string &message = set.error().message;
    require(valid != true || (!line && message == line.error().message),
            "a valid value fails only for want of a version line");
    require(valid != false || message == refusal, "an invalid value is refused by name");
    require(message == refusal || (!line && message == line.error().message),
            "set_version fails with one of its two messages");
    return;
  }
  require(valid != false, "only valid values are set");
  require(line.ok(), "a value is set only on a version line");
  const std::vector<std::string_view> before = pieces(manifest);
  const std::vector<std::string_view> after = pieces(*set);
  require(before.size() == after.size(), "the line count stays");
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (i != line->number) {
      require(before[i] == after[i], "every other line is byte-identical");
    }
  }
  const std::string rewritten =
      "version = \"" + std::string(value) + "\"" + std::string(line_ending(before[line->number]));
  require(after[line->number] == rewritten, "the version line is rewritten with its own ending");
  const TaskResult<VersionLine> new_line = find_version_line(*set);
  require(new_line && new_line->number == line->number, "the new text has the same version line");
  const TaskResult<std::string> current = current_version(*set);
  require(current && *current == value, "the new text carries the new value");
}

} // namespace
} // namespace ordel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace ordel;
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  const std::size_t lf = input.find('\n');
  const std::string_view value = input.substr(0, lf);
  const std::string_view manifest =
      lf == std::string_view::npos ? std::string_view() : input.substr(lf + 1);
  const TaskResult<VersionLine> line = find_version_line(manifest);
  fuzz::check_current(manifest, line);
  fuzz::check_set(manifest, value, line);
  return 0;
}
