/*
 * Turns a journal into a flat run of length-prefixed fields and back, and holds two helpers for
 * the paths around it. The fields carry no names, so journal_text() and read_journal() must go
 * through them in the same order, and a change to one needs the same change in the other. Reading
 * takes each field off the front of one shared view and gives up at the first that does not fit.
 */
#include "release/manifest_journal.h"

#include <charconv>
#include <cstdint>

namespace ordel {

namespace {

// Compared whole when reading, so a changed layout needs a changed header, or records in the old
// layout would be misread.
constexpr std::string_view k_journal_header = "ordel version set journal 2";
constexpr std::string_view k_journal_end = "end";

// "abc" becomes "3:abc". As the length rules, a manifest's text may hold colons and line breaks
// without escaping.
void append_field(std::string &text, std::string_view field) {
  text += std::to_string(field.size());
  text += ':';
  text += field;
}

// The decimal number that all of `digits` spell as journal_text() writes
// it: no sign, no leading zero.
std::optional<std::size_t> number(std::string_view digits) {
  std::size_t value = 0;
  if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) {
    return std::nullopt;
  }
  // from_chars() stops at the first non-digit, so "12x" is caught only by the test of `end`; a
  // number too large for size_t comes back as an error.
  if (auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
      error != std::errc{} || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return value;
}

// Takes the next field off the front of `text`.
std::optional<std::string_view> take_field(std::string_view &text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    return std::nullopt;
  }
  const std::optional<std::size_t> size = number(text.substr(0, colon));
  // Written as a subtraction because adding to a huge size could wrap. The colon lies inside
  // `text`, so the right side cannot go below zero: "3:abc4:" leaves 7 - 1 - 1 = 5.
  if (!size || *size > text.size() - colon - 1) {
    return std::nullopt;
  }
  const std::string_view field = text.substr(colon + 1, *size);
  text.remove_prefix(colon + 1 + *size);
  return field;
}

std::optional<std::size_t> take_count(std::string_view &text) {
  const std::optional<std::string_view> field = take_field(text);
  return field ? number(*field) : std::nullopt;
}

} // namespace

std::string journal_text(const Journal &journal) {
  std::string text;
  append_field(text, k_journal_header);
  append_field(text, journal.root);
  append_field(text, journal.version);
  append_field(text, std::to_string(journal.manifests.size()));
  for (const JournalManifest &manifest : journal.manifests) {
    append_field(text, manifest.path);
    append_field(text, std::to_string(manifest.texts.size()));
    for (const std::string &stage : manifest.texts) {
      append_field(text, stage);
    }
    append_field(text, manifest.final_text);
  }
  append_field(text, k_journal_end);
  return text;
}

std::optional<Journal> read_journal(std::string_view text) {
  // A take_field() that fails leaves `text` where it was, so the four results can be tested
  // together.
  const auto header = take_field(text);
  const auto root = take_field(text);
  const auto version = take_field(text);
  const auto count = take_count(text);
  if (!header || !root || !version || !count || *header != k_journal_header) {
    return std::nullopt;
  }
  Journal journal{std::string(*root), std::string(*version), {}};
  // Nothing is reserved from the count: one that is too large simply runs out of fields and ends
  // the reading.
  for (std::size_t i = 0; i < *count; ++i) {
    const auto path = take_field(text);
    const auto texts = take_count(text);
    if (!path || !texts) {
      return std::nullopt;
    }
    JournalManifest manifest{std::string(*path), {}, {}};
    for (std::size_t j = 0; j < *texts; ++j) {
      const auto stage = take_field(text);
      if (!stage) {
        return std::nullopt;
      }
      manifest.texts.emplace_back(*stage);
    }
    const auto final_text = take_field(text);
    if (!final_text) {
      return std::nullopt;
    }
    manifest.final_text = std::string(*final_text);
    journal.manifests.push_back(std::move(manifest));
  }
  // A missing field compares unequal to the closing one, so a record cut off here is refused, as
  // is one with text after its end.
  if (take_field(text) != k_journal_end || !text.empty()) {
    return std::nullopt;
  }
  return journal;
}

std::string checkout_tag(std::string_view root) {
  // FNV-1a: a spread of the path's bytes, no secret.
  std::uint64_t hash = 0xcbf29ce484222325U;
  for (const char c : root) {
    // The cast gives the same tag whether plain char is signed or not; the product wraps modulo
    // 2^64, as the hash intends.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3U;
  }
  constexpr std::string_view k_digits = "0123456789abcdef";
  std::string tag(16, '0');
  // Filled from the last digit back, four bits at a time, so the tag keeps all 16 digits, leading
  // zeros included.
  for (std::size_t i = 16; i-- > 0; hash >>= 4U) {
    tag[i] = k_digits[hash & 0xfU];
  }
  return tag;
}

bool is_plain_relative_path(std::string_view path) {
  for (;;) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    // An empty path, a leading or trailing slash and "a//b" each yield an empty part; refusing ":"
    // also rules out drive prefixes such as "C:".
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

} // namespace ordel
