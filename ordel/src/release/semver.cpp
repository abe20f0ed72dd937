/*
 * Parses version texts of the form 1.2.3 or 1.2.3-rc.1, writes them back and orders them. Parsing
 * cuts off the pre-release part first, checks it identifier by identifier, then reads three
 * numbers from what is left. Comparison settles on those numbers and turns to the pre-release text
 * only when they are equal. Nothing here throws on malformed input: the parsers return nullopt,
 * the checks false.
 */
#include "release/semver.h"

#include <charconv>
#include <tuple>

namespace ordel {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_identifier(std::string_view identifier, bool numbers_strict) {
  if (identifier.empty()) {
    return false;
  }
  for (const char c : identifier) {
    if (!(is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) {
      return false;
    }
  }
  // Under the strict rule "0" and "01a" pass but "01" does not: a leading zero matters only when
  // the whole identifier is digits.
  return !numbers_strict ||
         !(identifier.size() > 1 && identifier.front() == '0' && is_digits(identifier));
}

} // namespace

bool is_digits(std::string_view text) {
  for (const char c : text) {
    if (!is_digit(c)) {
      return false;
    }
  }
  // Empty text is no number, so parse_number() refuses an empty field such as the middle one of
  // "1..3".
  return !text.empty();
}

std::optional<std::uint64_t> parse_number(std::string_view text) {
  std::uint64_t value = 0;
  if (!is_digits(text) || (text.size() > 1 && text.front() == '0')) {
    return std::nullopt;
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits alone can still overflow 64 bits: 18446744073709551616 gives an error here, not a
  // wrapped value.
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

bool is_identifiers(std::string_view text, bool numbers_strict) {
  for (;;) {
    const std::size_t dot = text.find('.');
    if (!is_identifier(text.substr(0, dot), numbers_strict)) {
      return false;
    }
    if (dot == std::string_view::npos) {
      return true;
    }
    // After a trailing dot the remainder is empty, which the next round refuses, so "rc." fails as
    // "a..b" does.
    text.remove_prefix(dot + 1);
  }
}

std::optional<Version> Version::parse(std::string_view text) {
  // The first dash splits the text, so "1.2.3-rc-1" has the pre-release "rc-1".
  const std::size_t dash = text.find('-');
  Version version;
  if (dash != std::string_view::npos) {
    if (!is_identifiers(text.substr(dash + 1))) {
      return std::nullopt;
    }
    version.pre = std::string(text.substr(dash + 1));
    text = text.substr(0, dash);
  }
  std::uint64_t *const fields[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dot = text.find('.');
    if ((dot == std::string_view::npos) != (i == 2)) {
      return std::nullopt;
    }
    const std::optional<std::uint64_t> number = parse_number(text.substr(0, dot));
    if (!number) {
      return std::nullopt;
    }
    *fields[i] = *number;
    text.remove_prefix(dot == std::string_view::npos ? text.size() : dot + 1);
  }
  return version;
}

std::string Version::text() const {
  std::string text =
      std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
  if (!pre.empty()) {
    text += '-';
    text += pre;
  }
  return text;
}

std::strong_ordering Version::operator<=>(const Version &other) const {
  if (const auto order =
          std::tie(major, minor, patch) <=> std::tie(other.major, other.minor, other.patch);
      std::is_neq(order)) {
    return order;
  }
  return compare_pre(pre, other.pre);
}

std::strong_ordering compare_pre(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) {
    // true orders above false, so an empty pre-release is the greater: 1.2.3-rc.1 comes before
    // 1.2.3.
    return a.empty() <=> b.empty();
  }
  for (;;) {
    const std::size_t a_dot = a.find('.');
    const std::size_t b_dot = b.find('.');
    const std::string_view a_id = a.substr(0, a_dot);
    const std::string_view b_id = b.substr(0, b_dot);
    const bool a_number = is_digits(a_id);
    const bool b_number = is_digits(b_id);
    std::strong_ordering order = std::strong_ordering::equal;
    if (a_number && b_number) {
      // Without leading zeros, the longer number is the larger.
      order = a_id.size() != b_id.size() ? a_id.size() <=> b_id.size() : a_id.compare(b_id) <=> 0;
    } else if (a_number != b_number) {
      order = a_number ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      // Bytewise order, so digits inside a mixed identifier do not count as a number: "rc10" comes
      // before "rc9", while "rc.9" comes before "rc.10".
      order = a_id.compare(b_id) <=> 0;
    }
    if (std::is_neq(order)) {
      return order;
    }
    if (a_dot == std::string_view::npos || b_dot == std::string_view::npos) {
      // All shared identifiers are equal here, so the side with more left is the greater: "rc"
      // comes before "rc.1".
      return (a_dot != std::string_view::npos) <=> (b_dot != std::string_view::npos);
    }
    a.remove_prefix(a_dot + 1);
    b.remove_prefix(b_dot + 1);
  }
}

} // namespace ordel
