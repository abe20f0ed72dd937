#include "release/manifest_journal.h"

#include <charconv>

namespace ordel {

namespace {

constexpr std::string_view k_journal_header = "ordel version set journal 1";
constexpr std::string_view k_journal_end = "end";

void append_field(std::string &text, std::string_view field) {
  text += field;
  text += '\0';
}

// Takes the next NUL-terminated field off the front of `text`.
std::optional<std::string_view> take_field(std::string_view &text) {
  const std::size_t end = text.find('\0');
  if (end == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view field = text.substr(0, end);
  text.remove_prefix(end + 1);
  return field;
}

} // namespace

std::string journal_text(const Journal &journal) {
  std::string text;
  append_field(text, k_journal_header);
  append_field(text, journal.version);
  append_field(text, std::to_string(journal.renames.size()));
  for (const JournalRename &rename : journal.renames) {
    append_field(text, rename.temporary);
    append_field(text, rename.target);
  }
  append_field(text, k_journal_end);
  return text;
}

std::optional<Journal> read_journal(std::string_view text) {
  const auto header = take_field(text);
  const auto version = take_field(text);
  const auto count_field = take_field(text);
  if (!count_field || *header != k_journal_header) {
    return std::nullopt;
  }
  std::size_t count = 0;
  const char *const count_end = count_field->data() + count_field->size();
  if (auto [end, error] = std::from_chars(count_field->data(), count_end, count);
      error != std::errc{} || end != count_end) {
    return std::nullopt;
  }
  Journal journal{std::string(*version), {}};
  for (std::size_t i = 0; i < count; ++i) {
    const auto temporary = take_field(text);
    const auto target = take_field(text);
    if (!target) {
      return std::nullopt;
    }
    journal.renames.push_back({std::string(*temporary), std::string(*target)});
  }
  if (take_field(text) != k_journal_end || !text.empty()) {
    return std::nullopt;
  }
  return journal;
}

} // namespace ordel
