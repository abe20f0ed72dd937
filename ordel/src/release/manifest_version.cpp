#include "release/manifest_version.h"

#include <optional>
#include <vector>

#include "release/manifest_toml.h"
#include "util/lines.h"
#include "util/whitespace.h"

namespace ordel {

namespace {

constexpr std::string_view k_byte_order_mark = "\xEF\xBB\xBF";

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_all_digits(std::string_view text) {
  for (const char c : text) {
    if (!is_ascii_digit(c)) {
      return false;
    }
  }
  return true;
}

std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t dot = text.find('.');
    fields.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) {
      return fields;
    }
    text.remove_prefix(dot + 1);
  }
}

// MAJOR, MINOR or PATCH: digits without a leading zero, at most 2^64 - 1,
// the largest number cargo keeps there.
bool is_core_number(std::string_view field) {
  constexpr std::string_view k_max = "18446744073709551615";
  if (field.empty() || !is_all_digits(field) || (field.size() > 1 && field.front() == '0')) {
    return false;
  }
  return field.size() < k_max.size() || (field.size() == k_max.size() && field <= k_max);
}

// ASCII letters, digits and "-"; one made of digits alone has no leading
// zero, but may be of any length.
bool is_pre_release_identifier(std::string_view identifier) {
  if (identifier.empty()) {
    return false;
  }
  for (const char c : identifier) {
    if (!is_identifier_char(c)) {
      return false;
    }
  }
  return !(identifier.size() > 1 && identifier.front() == '0' && is_all_digits(identifier));
}

// MAJOR.MINOR.PATCH with an optional -PRE, as cargo reads them, without
// build metadata.
bool is_version_value(std::string_view value) {
  const std::size_t dash = value.find('-');
  const std::vector<std::string_view> core = split_dots(value.substr(0, dash));
  if (core.size() != 3) {
    return false;
  }
  for (const std::string_view field : core) {
    if (!is_core_number(field)) {
      return false;
    }
  }
  if (dash == std::string_view::npos) {
    return true;
  }
  for (const std::string_view identifier : split_dots(value.substr(dash + 1))) {
    if (!is_pre_release_identifier(identifier)) {
      return false;
    }
  }
  return true;
}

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

TaskResult<VersionValue> VersionValue::parse(std::string_view text) {
  if (!is_version_value(text)) {
    // Appended piece by piece: `"`" + std::string(text) + ...` draws a false
    // -Wrestrict from g++ 12 at -O3.
    std::string message = "`";
    message += text;
    message += "` is not a version like 1.2.3 or 1.2.3-rc.1";
    return TaskError{std::move(message)};
  }
  return VersionValue(std::string(text));
}

TaskResult<std::string> set_version(std::string_view manifest, std::string_view version) {
  auto value = VersionValue::parse(version);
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
                        const VersionValue &version) {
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
