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
#include "release/manifest_toml.h"
#include "release/manifest_version.h"
#include "util/whitespace.h"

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
// hand-written validator, with the bound on numbers checked by length and
// comparison. std::regex recurses per character, so long values are left
// to the other checks.
std::optional<bool> grammar_accepts(std::string_view value) {
  if (value.size() > 256) {
    return std::nullopt;
  }
  static const std::regex k_number("0|[1-9][0-9]*");
  static const std::regex k_identifier("0|[1-9][0-9]*|[0-9]*[A-Za-z-][0-9A-Za-z-]*");
  static const std::regex k_grammar("([^.+-]*)\\.([^.+-]*)\\.([^.+-]*)(-([^+]*))?");
  std::match_results<std::string_view::const_iterator> parts;
  if (!std::regex_match(value.begin(), value.end(), parts, k_grammar)) {
    return false;
  }
  for (int i = 1; i <= 3; ++i) {
    const std::string number = parts[i].str();
    if (!std::regex_match(number, k_number) ||
        (number.size() == 20 && number > "18446744073709551615") || number.size() > 20) {
      return false;
    }
  }
  if (!parts[4].matched) {
    return true;
  }
  const std::string pre = parts[5].str() + ".";
  for (std::size_t start = 0; start < pre.size();) {
    const std::size_t dot = pre.find('.', start);
    if (!std::regex_match(pre.substr(start, dot - start), k_identifier)) {
      return false;
    }
    start = dot + 1;
  }
  return true;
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
  // Only a literal string '...' can hold a double quote at an end.
  const bool literal = line->text.find("'" + *current + "'") != std::string::npos;
  require(!current->empty() && (literal || (current->front() != '"' && current->back() != '"')),
          "the value is non-empty and has no double quote at its ends outside '...'");
  require(line->text.find(*current) != std::string::npos, "the value comes from the line");
}

// The new text of a set that succeeded: every line but the version line is
// byte-identical, the version line is `version = "{value}"`, then at most
// what followed the old quoted value (whitespace and a comment), then its
// own ending, and the value reads back.
void check_rewritten(std::string_view manifest, std::string_view value, std::size_t number,
                     const std::string &rewritten) {
  const std::vector<std::string_view> before = pieces(manifest);
  const std::vector<std::string_view> after = pieces(rewritten);
  require(before.size() == after.size(), "the line count stays");
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (i != number) {
      require(before[i] == after[i], "every other line is byte-identical");
    }
  }
  const std::string_view ending = line_ending(before[number]);
  const std::string_view old_line = before[number].substr(0, before[number].size() - ending.size());
  const std::string head = "version = \"" + std::string(value) + "\"";
  const std::string_view new_piece = after[number];
  require(new_piece.starts_with(head) && new_piece.ends_with(ending),
          "the version line is the new value with its own ending");
  const std::string_view kept =
      new_piece.substr(head.size(), new_piece.size() - head.size() - ending.size());
  if (!kept.empty()) {
    const std::string_view rest = trim_start(kept);
    require(rest.empty() || rest.front() == '#', "only whitespace and a comment are kept");
    require(old_line.ends_with(kept), "what is kept followed the old value");
    const std::string_view old_value = old_line.substr(0, old_line.size() - kept.size());
    require(old_value.ends_with('"') || old_value.ends_with('\''),
            "what is kept followed a closing quote");
  }
  // A text that is not TOML is read line by line, and its new version line
  // can make it TOML, with multi-line strings that hide other lines. The
  // command never writes such a manifest: cargo cannot read it, and then
  // nothing is written.
  if (!multi_line_strings(manifest)) {
    return;
  }
  const TaskResult<VersionLine> new_line = find_version_line(rewritten);
  require(new_line && new_line->number == number, "the new text has the same version line");
  const TaskResult<std::string> current = current_version(rewritten);
  require(current && *current == value, "the new text carries the new value");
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
  check_rewritten(manifest, value, line->number, *set);
}

// Every manifest that a version is read from takes a valid new one.
void check_set_valid(std::string_view manifest, const TaskResult<VersionLine> &line) {
  if (!line || !current_version(manifest)) {
    return;
  }
  constexpr std::string_view k_value = "18446744073709551615.0.7-rc.0.99999999999999999999a";
  const TaskResult<std::string> set = set_version(manifest, k_value);
  require(set.ok(), "a valid value is set wherever a version is read");
  check_rewritten(manifest, k_value, line->number, *set);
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
  fuzz::check_set_valid(manifest, line);
  return 0;
}
