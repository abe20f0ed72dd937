/*
 * Writes a set's record as length-prefixed fields and reads it back, picks the record that belongs
 * to a checkout, and turns its bridges into edits that restore the replaced requirements. The take
 * functions consume one shared view from the front, so the order of their calls is the format and
 * must match record_text(). A missing or malformed field makes the whole record unreadable.
 * own_record() relies on that to tell a whole record from a partial one, and read_back() then
 * works on the record it chose.
 */
#include "release/set_record.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "release/version_requirement.h"
#include "util/hex.h"

namespace ordel {

namespace {

constexpr std::string_view k_record_header = "ordel version set record 3";
constexpr std::string_view k_record_end = "end";
constexpr std::string_view k_record_prefix = "ordel-version-";
constexpr std::string_view k_record_suffix = ".pending";
constexpr std::size_t k_tag_size = k_hex_u64_size;

// The field "end" becomes "3:end". As the length says where a field stops, its text may itself
// hold colons or line breaks.
void append_field(std::string &text, std::string_view field) {
  text += std::to_string(field.size());
  text += ':';
  text += field;
}

// The decimal number that all of `digits` spell as record_text() writes
// it: no sign, no leading zero.
std::optional<std::size_t> number(std::string_view digits) {
  std::size_t value = 0;
  if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) {
    return std::nullopt;
  }
  // from_chars stops at the first character that is no digit, so "12x" is refused by the check of
  // `end`; a number too large for size_t is refused by the error code.
  if (auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
      error != std::errc{} || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return value;
}

// Takes the next field off the front of `text`.
std::optional<std::string> take_field(std::string_view &text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    return std::nullopt;
  }
  const std::optional<std::size_t> size = number(text.substr(0, colon));
  // Compared with what is left after the colon: in "3:end" that is 5 - 1 - 1 = 3. Subtracting
  // here, rather than adding to `*size`, keeps a huge length from wrapping round.
  if (!size || *size > text.size() - colon - 1) {
    return std::nullopt;
  }
  std::string field(text.substr(colon + 1, *size));
  text.remove_prefix(colon + 1 + *size);
  return field;
}

std::optional<std::size_t> take_count(std::string_view &text) {
  const std::optional<std::string> field = take_field(text);
  return field ? number(*field) : std::nullopt;
}

std::optional<RecordedBridge> take_bridge(std::string_view &text) {
  auto manifest = take_field(text);
  const auto parts = take_count(text);
  if (!manifest || !parts) {
    return std::nullopt;
  }
  RecordedBridge bridge{std::move(*manifest), {}, {}, {}};
  // An overlarge count ends at the first field that is missing, since a field takes at least two
  // characters ("0:"); nothing is reserved from the count.
  for (std::size_t i = 0; i < *parts; ++i) {
    auto part = take_field(text);
    if (!part) {
      return std::nullopt;
    }
    bridge.key.push_back(std::move(*part));
  }
  auto written = take_field(text);
  auto replaced = take_field(text);
  if (!written || !replaced) {
    return std::nullopt;
  }
  bridge.bridge = std::move(*written);
  bridge.replaced = std::move(*replaced);
  return bridge;
}

// Whether a requirement written inside the quotes of any TOML string reads
// as itself: printable ASCII without quotes or backslashes.
bool fits_any_string(std::string_view text) {
  for (const char c : text) {
    // Bytes above ASCII fail whether char is signed (negative, so below the space) or unsigned
    // (above "~").
    if (c < ' ' || c > '~' || c == '"' || c == '\'' || c == '\\') {
      return false;
    }
  }
  return true;
}

} // namespace

std::string record_text(const SetRecord &record) {
  std::string text;
  append_field(text, k_record_header);
  append_field(text, record.root);
  append_field(text, record.version);
  append_field(text, std::to_string(record.bridges.size()));
  for (const RecordedBridge &bridge : record.bridges) {
    append_field(text, bridge.manifest);
    append_field(text, std::to_string(bridge.key.size()));
    for (const std::string &part : bridge.key) {
      append_field(text, part);
    }
    append_field(text, bridge.bridge);
    append_field(text, bridge.replaced);
  }
  append_field(text, k_record_end);
  return text;
}

std::optional<SetRecord> read_record(std::string_view text) {
  const auto header = take_field(text);
  auto root = take_field(text);
  auto version = take_field(text);
  const auto count = take_count(text);
  if (!header || !root || !version || !count || *header != k_record_header) {
    return std::nullopt;
  }
  SetRecord record{std::move(*root), std::move(*version), {}};
  for (std::size_t i = 0; i < *count; ++i) {
    auto bridge = take_bridge(text);
    if (!bridge) {
      return std::nullopt;
    }
    record.bridges.push_back(std::move(*bridge));
  }
  // An absent field compares unequal to the end mark, so a record cut short is refused here, as is
  // one with text after its end.
  if (take_field(text) != k_record_end || !text.empty()) {
    return std::nullopt;
  }
  return record;
}

std::string checkout_tag(std::string_view root) {
  // FNV-1a: a spread of the path's bytes, no secret.
  std::uint64_t hash = 0xcbf29ce484222325U;
  for (const char c : root) {
    // The cast keeps a byte of 0x80 or more from being sign-extended into the upper bits, which
    // would make the tag depend on the platform's char.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3U;
  }
  return hex_u64(hash);
}

std::string record_name(std::string_view tag) {
  std::string name(k_record_prefix);
  name += tag;
  name += k_record_suffix;
  return name;
}

std::optional<std::string> record_tag(std::string_view file_name) {
  // The exact length comes first, so that prefix and suffix cannot overlap and the tag between
  // them has exactly `k_tag_size` characters.
  if (file_name.size() != k_record_prefix.size() + k_tag_size + k_record_suffix.size() ||
      !file_name.starts_with(k_record_prefix) || !file_name.ends_with(k_record_suffix)) {
    return std::nullopt;
  }
  const std::string_view tag = file_name.substr(k_record_prefix.size(), k_tag_size);
  return is_hex(tag) ? std::optional<std::string>(tag) : std::nullopt;
}

bool is_plain_relative_path(std::string_view path) {
  for (;;) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    // An empty part covers an empty path, a leading or trailing "/" and "a//b". Refusing ":" also
    // shuts out Windows drive prefixes such as "C:".
    if (part.empty() || part == "." || part == ".." ||
        part.find_first_of("\\:") != std::string_view::npos) {
      return false;
    }
    if (slash == std::string_view::npos) {
      return true;
    }
    path.remove_prefix(slash + 1);
  }
}

std::optional<OwnRecord> own_record(std::span<const RecordFile> files, std::string_view root,
                                    std::string_view tag,
                                    FunctionRef<bool(const std::string &)> shares_target) {
  const auto ours = [&](const SetRecord &record) {
    return record.root == root || !shares_target(record.root);
  };
  const std::string own_name = record_name(tag);
  std::optional<OwnRecord> carried;
  std::size_t carried_count = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::optional<SetRecord> record = read_record(files[i].text);
    // The record under the checkout's own name decides at once, wherever it stands in `files`,
    // unless it is whole and belongs to a checkout sharing this `target`; then the search goes on
    // among the other tags.
    if (files[i].name == own_name) {
      if (!record) {
        return OwnRecord{i, std::nullopt, "it is no whole record of a version set"};
      }
      if (ours(*record)) {
        for (const RecordedBridge &bridge : record->bridges) {
          if (!is_plain_relative_path(bridge.manifest)) {
            return OwnRecord{i, std::nullopt,
                             "it names " + escaped(bridge.manifest) +
                                 ", which is no manifest of this workspace"};
          }
        }
        return OwnRecord{i, std::move(record), {}};
      }
    } else if (record && record_tag(files[i].name) && ours(*record)) {
      // The latest candidate is kept, but it counts only if the final tally is one.
      ++carried_count;
      carried = OwnRecord{i, std::move(record), {}};
    }
  }
  // A copy of a copy may hold several; none of them is told from the others.
  if (carried_count != 1) {
    return std::nullopt;
  }
  for (const RecordedBridge &bridge : carried->record->bridges) {
    if (!is_plain_relative_path(bridge.manifest)) {
      return std::nullopt;
    }
  }
  return carried;
}

ReadBack read_back(const SetRecord &record, std::string_view manifest,
                   std::span<const InternalRequirement> requirements,
                   const std::optional<Version> &now) {
  ReadBack found;
  for (const InternalRequirement &requirement : requirements) {
    const TomlValue &value = *requirement.version;
    for (const RecordedBridge &bridge : record.bridges) {
      // The value must still be the recorded bridge, character for character: a requirement edited
      // since then no longer matches and stays as it is.
      if (bridge.manifest != manifest || bridge.key != value.key || bridge.bridge != value.text) {
        continue;
      }
      std::string replaced = bridge.replaced;
      // Without a current version, or when following it gives no rewrite, the requirement returns
      // as it was recorded.
      if (now) {
        FollowedRequirement followed = follow_requirement(replaced, *now);
        if (followed.how == Following::rewrite) {
          replaced = std::move(followed.text);
        }
      }
      // The text goes between quotes whose kind is not looked at here. One that does not fit
      // leaves the bridge in place, and neither an edit nor a bridge is reported.
      if (fits_any_string(replaced)) {
        found.edits.push_back({value.begin, value.end, std::move(replaced)});
        found.bridges.push_back(bridge);
      }
      // The first match settles the value, so duplicate entries in the record cannot produce two
      // edits of one range.
      break;
    }
  }
  std::sort(found.edits.begin(), found.edits.end(),
            [](const TextEdit &a, const TextEdit &b) { return a.begin < b.begin; });
  return found;
}

std::string escaped(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass unchanged, which keeps UTF-8 text readable. A control byte such as
    // 0x1b is split into its halves 1 and b and shown as `\x1b`.
    if (byte >= 0x20 && byte != 0x7f) {
      shown += c;
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else {
      shown += "\\x";
      shown += hex_digit(byte >> 4U);
      shown += hex_digit(byte & 0xfU);
    }
  }
  return shown;
}

} // namespace ordel
