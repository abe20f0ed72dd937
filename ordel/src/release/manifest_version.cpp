#include "release/manifest_version.h"

#include <optional>
#include <vector>

#include "release/manifest_toml.h"
#include "util/lines.h"
#include "util/whitespace.h"

namespace ordel {

namespace {

constexpr std::string_view k_byte_order_mark = "\xEF\xBB\xBF";

// Takes `token` off the front of `text` after any whitespace there.
bool take(std::string_view &text, std::string_view token) {
  text = trim_start(text);
  if (!text.starts_with(token)) {
    return false;
  }
  text.remove_prefix(token.size());
  return true;
}

// A trimmed header line that opens [workspace.package]: whitespace may stand
// inside the brackets and around the dot, and a comment may follow.
bool opens_workspace_package(std::string_view header) {
  if (!take(header, "[") || !take(header, "workspace") || !take(header, ".") ||
      !take(header, "package") || !take(header, "]")) {
    return false;
  }
  header = trim_start(header);
  return header.empty() || header.front() == '#';
}

bool is_version_assignment(std::string_view trimmed) {
  constexpr std::string_view k_key = "version";
  if (!trimmed.starts_with(k_key)) {
    return false;
  }
  return trim_start(trimmed.substr(k_key.size())).starts_with('=');
}

// A value written as one TOML string on the line: its content, and what
// follows its closing quote (whitespace and perhaps a comment).
struct QuotedValue {
  std::string_view content;
  std::string_view after;
};

// The value after the line's first "=" when it is a basic string "..." with
// no " or \ inside, or a literal string '...' with no ' inside, followed by
// nothing but whitespace and an optional # comment.
std::optional<QuotedValue> quoted_value(std::string_view line) {
  const std::string_view value = trim_start(line.substr(line.find('=') + 1));
  if (value.empty() || (value.front() != '"' && value.front() != '\'')) {
    return std::nullopt;
  }
  const char quote = value.front();
  const std::size_t close = value.find_first_of(quote == '"' ? "\"\\" : "'", 1);
  if (close == std::string_view::npos || value[close] != quote) {
    return std::nullopt;
  }
  const std::string_view after = value.substr(close + 1);
  const std::string_view rest = trim_start(after);
  if (!rest.empty() && rest.front() != '#') {
    return std::nullopt;
  }
  return QuotedValue{value.substr(1, close - 1), after};
}

// The line starts that lie inside a multi-line string, as offsets into the
// text, in order; none when the text is no TOML that the scan reads.
std::vector<std::size_t> starts_inside_strings(std::string_view manifest) {
  std::vector<std::size_t> inside;
  const std::optional<std::vector<TextSpan>> strings = multi_line_strings(manifest);
  if (!strings) {
    return inside;
  }
  for (const TextSpan &string : *strings) {
    for (std::size_t pos = manifest.find('\n', string.begin);
         pos != std::string_view::npos && pos + 1 < string.end;
         pos = manifest.find('\n', pos + 1)) {
      inside.push_back(pos + 1);
    }
  }
  return inside;
}

} // namespace

TaskResult<VersionLine> find_version_line(std::string_view manifest) {
  const std::vector<std::size_t> inside = starts_inside_strings(manifest);
  auto next_inside = inside.begin();
  bool in_table = false;
  std::size_t number = 0;
  for (std::size_t pos = 0; pos < manifest.size(); ++number) {
    const Piece piece = piece_at(manifest, pos);
    const bool in_string = next_inside != inside.end() && *next_inside == pos;
    pos += piece.whole.size();
    if (in_string) {
      ++next_inside;
      continue;
    }
    std::string_view line = piece.line;
    if (number == 0 && line.starts_with(k_byte_order_mark)) {
      line.remove_prefix(k_byte_order_mark.size());
    }
    const std::string_view trimmed = trim(line);
    if (trimmed.empty()) {
      continue;
    }
    if (trimmed.front() == '[') {
      in_table = opens_workspace_package(trimmed);
    } else if (in_table && is_version_assignment(trimmed)) {
      return VersionLine{number, std::string(piece.line), pos - piece.whole.size()};
    }
  }
  return TaskError{"no `version = \"\xE2\x80\xA6\"` in [workspace.package] of the root Cargo.toml"};
}

TaskResult<std::string> current_version(std::string_view manifest) {
  auto line = find_version_line(manifest);
  if (!line) {
    return std::move(line).error();
  }
  return current_version(*line);
}

TaskResult<std::string> current_version(const VersionLine &line) {
  if (const auto quoted = quoted_value(line.text)) {
    if (quoted->content.empty()) {
      return TaskError{"empty [workspace.package] version"};
    }
    return std::string(quoted->content);
  }
  std::string_view value = line.text;
  value = trim(value.substr(value.find('=') + 1));
  const std::size_t first = value.find_first_not_of('"');
  if (first == std::string_view::npos) {
    return TaskError{"empty [workspace.package] version"};
  }
  value = value.substr(first, value.find_last_not_of('"') + 1 - first);
  return std::string(value);
}

TaskResult<Version> parse_version_value(std::string_view text) {
  std::optional<Version> version = Version::parse(text);
  if (!version) {
    // Appended piece by piece: `"`" + std::string(text) + ...` draws a false
    // -Wrestrict from g++ 12 at -O3.
    std::string message = "`";
    message += text;
    message += "` is not a version like 1.2.3 or 1.2.3-rc.1";
    return TaskError{std::move(message)};
  }
  return std::move(*version);
}

TaskResult<std::string> set_version(std::string_view manifest, std::string_view version) {
  auto value = parse_version_value(version);
  if (!value) {
    return std::move(value).error();
  }
  auto line = find_version_line(manifest);
  if (!line) {
    return std::move(line).error();
  }
  return set_version(manifest, *line, *value);
}

std::string set_version(std::string_view manifest, const VersionLine &line,
                        const Version &version) {
  std::string text;
  text.reserve(manifest.size() + 8);
  text += manifest.substr(0, line.begin);
  text += "version = \"";
  text += version.text();
  text += '"';
  // Whitespace and a comment after a quoted value stay, for the tools that
  // look for a marker there.
  if (const auto quoted = quoted_value(line.text)) {
    text += quoted->after;
  }
  // The line's own ending (CR LF, LF, or nothing for a last line), then the
  // rest of the manifest.
  text += manifest.substr(line.begin + line.text.size());
  return text;
}

} // namespace ordel
