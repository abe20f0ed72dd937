// A package version as cargo reads one: MAJOR.MINOR.PATCH with an optional
// -PRE, numbers up to 2^64 - 1 without leading zeros, pre-release
// identifiers of ASCII letters, digits and "-" (a numeric one without a
// leading zero), no build metadata. Parsed once, where it enters, and
// passed on as a value. Pure functions of their arguments.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ordel {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  // The identifiers after "-", as written; empty for a release.
  std::string pre;

  // Nothing when `text` is not a version by the rules above.
  static std::optional<Version> parse(std::string_view text);

  // The version as written: parsing admits one spelling of each.
  std::string text() const;

  bool operator==(const Version &) const = default;
  // By precedence: the numbers, then a release above its pre-releases.
  std::strong_ordering operator<=>(const Version &other) const;
};

// Non-empty and ASCII digits only.
bool is_digits(std::string_view text);

// Digits without a leading zero, up to 2^64 - 1.
std::optional<std::uint64_t> parse_number(std::string_view text);

// Dot-separated non-empty identifiers of ASCII letters, digits and "-";
// one of digits alone has no leading zero when `numbers_strict` is set (a
// pre-release), any digits otherwise (build metadata).
bool is_identifiers(std::string_view text, bool numbers_strict = true);

// Pre-release parts by semantic versioning's precedence; none ranks above
// any.
std::strong_ordering compare_pre(std::string_view a, std::string_view b);

} // namespace ordel
