#include "release/manifest_version.h"

#include <vector>

#include "util/lines.h"
#include "util/whitespace.h"

namespace ordel {

namespace {

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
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

// MAJOR.MINOR.PATCH with an optional -PRE: numbers without leading zeros,
// pre-release identifiers of ASCII letters, digits and "-".
bool is_version_value(std::string_view value) {
  const std::size_t dash = value.find('-');
  const std::vector<std::string_view> core = split_dots(value.substr(0, dash));
  if (core.size() != 3) {
    return false;
  }
  for (const std::string_view field : core) {
    if (field.empty() || (field.size() > 1 && field.front() == '0')) {
      return false;
    }
    for (const char c : field) {
      if (!is_ascii_digit(c)) {
        return false;
      }
    }
  }
  if (dash == std::string_view::npos) {
    return true;
  }
  for (const std::string_view identifier : split_dots(value.substr(dash + 1))) {
    if (identifier.empty()) {
      return false;
    }
    for (const char c : identifier) {
      if (!is_identifier_char(c)) {
        return false;
      }
    }
  }
  return true;
}

bool is_version_assignment(std::string_view trimmed) {
  constexpr std::string_view k_key = "version";
  if (!trimmed.starts_with(k_key)) {
    return false;
  }
  return trim_start(trimmed.substr(k_key.size())).starts_with('=');
}

} // namespace

TaskResult<VersionLine> find_version_line(std::string_view manifest) {
  bool in_table = false;
  std::size_t number = 0;
  for (std::size_t pos = 0; pos < manifest.size(); ++number) {
    const Piece piece = piece_at(manifest, pos);
    pos += piece.whole.size();
    const std::string_view trimmed = trim(piece.line);
    if (trimmed.empty()) {
      continue;
    }
    if (trimmed.front() == '[') {
      in_table = trimmed == "[workspace.package]";
    } else if (in_table && is_version_assignment(trimmed)) {
      return VersionLine{number, std::string(piece.line)};
    }
  }
  return TaskError{"no `version = \"\xE2\x80\xA6\"` in [workspace.package] of the root Cargo.toml"};
}

TaskResult<std::string> current_version(std::string_view manifest) {
  auto line = find_version_line(manifest);
  if (!line) {
    return std::move(line).error();
  }
  std::string_view value = line->text;
  value = trim(value.substr(value.find('=') + 1));
  const std::size_t first = value.find_first_not_of('"');
  if (first == std::string_view::npos) {
    return TaskError{"empty [workspace.package] version"};
  }
  value = value.substr(first, value.find_last_not_of('"') + 1 - first);
  return std::string(value);
}

TaskResult<std::string> set_version(std::string_view manifest, std::string_view version) {
  if (!is_version_value(version)) {
    return TaskError{"`" + std::string(version) + "` is not a version like 1.2.3 or 1.2.3-rc.1"};
  }
  auto line = find_version_line(manifest);
  if (!line) {
    return std::move(line).error();
  }
  std::string text;
  text.reserve(manifest.size() + 8);
  std::size_t number = 0;
  for (std::size_t pos = 0; pos < manifest.size(); ++number) {
    const Piece piece = piece_at(manifest, pos);
    pos += piece.whole.size();
    if (number != line->number) {
      text += piece.whole;
      continue;
    }
    text += "version = \"";
    text += version;
    text += '"';
    // The piece's own ending: CR LF, LF, or nothing for a last line.
    text += piece.whole.substr(piece.line.size());
  }
  return text;
}

} // namespace ordel
