// The values of a Cargo.toml that the version command reads and rewrites,
// found by a scan of its TOML: every string and boolean outside arrays,
// under its whole dotted key. A pure function of the text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace ordel {

struct TomlValue {
  enum class Kind : unsigned char { string, boolean, other };

  // The table header's keys, then the key's own, decoded: `[dependencies]`
  // with `model.version = "0.3"` gives dependencies, model, version; an
  // inline table adds its keys below the key it is assigned to. A table of
  // an array of tables ends in "[]".
  std::vector<std::string> key;
  Kind kind;
  // A string's decoded content; "true" or "false".
  std::string text;
  // Where a string's content lies in the manifest, between its quotes.
  std::size_t begin;
  std::size_t end;
};

// Every string, boolean and other scalar value outside arrays, in the order
// of the text (which may begin with a byte order mark); the line number
// (from 1) where the text is no TOML that the scan reads.
Result<std::vector<TomlValue>, std::size_t> scan_toml(std::string_view text);

// Whether the text defines a `workspace` table, as cargo reads it: a header
// [workspace] or of a table below it, a top-level dotted key
// `workspace.… = …`, or `workspace = { … }`; never words in strings or
// comments. Nothing when the text is no TOML that scan_toml() reads.
std::optional<bool> defines_workspace_table(std::string_view text);

// A stretch of a text, from `begin` up to `end`.
struct TextSpan {
  std::size_t begin;
  std::size_t end;
};

// Where the multi-line strings of a TOML text stand, each from its opening
// quotes to the end of its closing ones, in order, those in arrays
// included; nothing when the text is no TOML that scan_toml() reads.
std::optional<std::vector<TextSpan>> multi_line_strings(std::string_view text);

} // namespace ordel
