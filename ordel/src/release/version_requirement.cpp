/*
 * Reads a cargo version requirement into comparators, then tells whether a version matches it and
 * what its text becomes when the package moves to a new version. Parsing splits the text at its
 * commas and turns each part into an operator, the fields given and the byte range of the version.
 * Matching wants every comparator to agree, then applies a further rule to pre-releases. Following
 * writes the new version into that byte range, or falls back on matching.
 */
#include "release/version_requirement.h"

#include <compare>
#include <cstdint>
#include <optional>
#include <vector>

namespace ordel {

struct Requirement::Comparator {
  enum class Op : unsigned char {
    exact,
    greater,
    greater_eq,
    less,
    less_eq,
    tilde,
    caret,
    wildcard
  };

  Op op = Op::caret;
  std::uint64_t major = 0;
  // An empty field was left out or written as a wildcard, and is not the same as 0: `=1.2` matches
  // 1.2.7, `=1.2.0` does not.
  std::optional<std::uint64_t> minor;
  std::optional<std::uint64_t> patch;
  std::string pre;
  // Where the version begins and ends in the requirement's text.
  std::size_t version_begin = 0;
  std::size_t version_end = 0;
  // Written without an operator: cargo reads it as ^.
  bool bare = false;
  bool has_wildcard = false;
  // `*`: every version without a pre-release.
  bool star = false;
};

namespace {

using Comparator = Requirement::Comparator;
using Op = Comparator::Op;

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_wildcard(std::string_view field) {
  return field == "*" || field == "x" || field == "X";
}

// The operator at the front of `text`, taken off it.
std::optional<Op> take_op(std::string_view &text) {
  struct Spelling {
    std::string_view text;
    Op op;
  };
  // The two-character operators come first: with `>` ahead of `>=`, the text `>=1` would read as
  // `>` and leave `=1` as the version.
  constexpr Spelling k_ops[] = {{">=", Op::greater_eq}, {"<=", Op::less_eq}, {">", Op::greater},
                                {"<", Op::less},        {"=", Op::exact},    {"~", Op::tilde},
                                {"^", Op::caret}};
  for (const Spelling &spelling : k_ops) {
    if (text.starts_with(spelling.text)) {
      text.remove_prefix(spelling.text.size());
      return spelling.op;
    }
  }
  return std::nullopt;
}

// One comparator in `text`, which stands at `offset` in the requirement.
std::optional<Comparator> comparator(std::string_view text, std::size_t offset) {
  std::size_t at = 0;
  while (at < text.size() && is_blank(text[at])) {
    ++at;
  }
  std::string_view rest = text.substr(at);
  Comparator result;
  const std::optional<Op> op = take_op(rest);
  result.bare = !op;
  result.op = op.value_or(Op::caret);
  while (!rest.empty() && is_blank(rest.front())) {
    rest.remove_prefix(1);
  }
  while (!rest.empty() && is_blank(rest.back())) {
    rest.remove_suffix(1);
  }
  // `rest` still points into `text`, so the difference is the number of bytes skipped. In `>=1,
  // <2` the second part has offset 4 and skips 2, which gives the range 6 to 7. Build metadata
  // lies inside the range, so a rewrite replaces it too.
  result.version_begin = offset + static_cast<std::size_t>(rest.data() - text.data());
  result.version_end = result.version_begin + rest.size();
  // Build metadata plays no part in matching.
  std::string_view version = rest.substr(0, rest.find('+'));
  if (rest.size() != version.size() && !is_identifiers(rest.substr(version.size() + 1), false)) {
    return std::nullopt;
  }
  // With the build metadata already cut off, a dash inside it, as in `1.0.0+a-b`, does not start a
  // pre-release.
  const std::size_t dash = version.find('-');
  if (dash != std::string_view::npos) {
    result.pre = std::string(version.substr(dash + 1));
    if (!is_identifiers(result.pre)) {
      return std::nullopt;
    }
    version = version.substr(0, dash);
  }
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t dot = version.find('.');
    fields.push_back(version.substr(0, dot));
    if (dot == std::string_view::npos) {
      break;
    }
    version.remove_prefix(dot + 1);
  }
  if (fields.size() > 3) {
    return std::nullopt;
  }
  std::optional<std::uint64_t> values[3];
  bool wildcard_seen = false;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (is_wildcard(fields[i])) {
      wildcard_seen = true;
      continue;
    }
    // No number after a wildcard, nor a wildcard in the major field with
    // an operator other than =.
    if (wildcard_seen) {
      return std::nullopt;
    }
    values[i] = parse_number(fields[i]);
    if (!values[i]) {
      return std::nullopt;
    }
  }
  if (wildcard_seen && !result.pre.empty()) {
    return std::nullopt;
  }
  result.has_wildcard = wildcard_seen;
  // A number that does not read has already returned, so an empty major field means a wildcard.
  if (!values[0]) {
    // `*` alone, possibly with further wildcard fields: it matches all.
    if (!result.bare && result.op != Op::exact) {
      return std::nullopt;
    }
    result.op = Op::wildcard;
    result.star = true;
    return result;
  }
  result.major = *values[0];
  result.minor = values[1];
  result.patch = values[2];
  // `1.*` and `=1.*` match on the fields given. In `>=1.*` the operator stays and the wildcard
  // counts as a field left out.
  if (wildcard_seen && (result.bare || result.op == Op::exact)) {
    result.op = Op::wildcard;
  }
  return result;
}

// The comparators of a requirement, or nothing when it does not read.
std::optional<std::vector<Comparator>> comparators(std::string_view requirement) {
  std::vector<Comparator> result;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = requirement.find(',', start);
    // For the last part `comma` is npos, and substr() clamps the huge count to the end of the
    // text.
    const std::string_view part = requirement.substr(start, comma - start);
    auto parsed = comparator(part, start);
    if (!parsed) {
      return std::nullopt;
    }
    result.push_back(*parsed);
    if (comma == std::string_view::npos) {
      return result;
    }
    start = comma + 1;
  }
}

// Fields left out match any number, but the pre-release must be equal: `=1.2` takes 1.2.9 and not
// 1.2.9-rc.1.
bool matches_exact(const Comparator &c, const Version &v) {
  return v.major == c.major && (!c.minor || v.minor == *c.minor) &&
         (!c.patch || v.patch == *c.patch) && v.pre == c.pre;
}

// Above the comparator's version (`greater`) or below it.
bool matches_beyond(const Comparator &c, const Version &v, bool greater) {
  const auto beyond = [greater](std::uint64_t a, std::uint64_t b) {
    return greater ? a > b : a < b;
  };
  // The first differing field decides. If the fields given are all equal and the next is left out,
  // the version is not beyond the comparator: `>1.2` rejects 1.2.9 and accepts 1.3.0.
  if (v.major != c.major) {
    return beyond(v.major, c.major);
  }
  if (!c.minor) {
    return false;
  }
  if (v.minor != *c.minor) {
    return beyond(v.minor, *c.minor);
  }
  if (!c.patch) {
    return false;
  }
  if (v.patch != *c.patch) {
    return beyond(v.patch, *c.patch);
  }
  const std::strong_ordering pre = compare_pre(v.pre, c.pre);
  return greater ? std::is_gt(pre) : std::is_lt(pre);
}

// `~1.2.3` takes 1.2.9 but not 1.3.0, and `~1` takes 1.9.0. The pre-release decides only when no
// given number has.
bool matches_tilde(const Comparator &c, const Version &v) {
  if (v.major != c.major || (c.minor && v.minor != *c.minor)) {
    return false;
  }
  if (c.patch && v.patch != *c.patch) {
    return v.patch > *c.patch;
  }
  return std::is_gteq(compare_pre(v.pre, c.pre));
}

// The leftmost nonzero field must stay and later ones may grow: `^1.2.3` takes 1.3.0, `^0.2.3`
// takes 0.2.4 but not 0.3.0, and `^0.0.3` takes no other patch.
bool matches_caret(const Comparator &c, const Version &v) {
  if (v.major != c.major) {
    return false;
  }
  if (!c.minor) {
    return true;
  }
  const std::uint64_t minor = *c.minor;
  if (!c.patch) {
    return c.major > 0 ? v.minor >= minor : v.minor == minor;
  }
  const std::uint64_t patch = *c.patch;
  if (c.major > 0) {
    if (v.minor != minor) {
      return v.minor > minor;
    }
    if (v.patch != patch) {
      return v.patch > patch;
    }
  } else if (minor > 0) {
    if (v.minor != minor) {
      return false;
    }
    if (v.patch != patch) {
      return v.patch > patch;
    }
  } else if (v.minor != minor || v.patch != patch) {
    return false;
  }
  return std::is_gteq(compare_pre(v.pre, c.pre));
}

bool matches(const Comparator &c, const Version &v) {
  switch (c.op) {
  case Op::exact:
    return matches_exact(c, v);
  case Op::wildcard:
    return c.star || matches_exact(c, v);
  case Op::greater:
    return matches_beyond(c, v, true);
  case Op::greater_eq:
    // `>=1.2` takes 1.2.5 through matches_exact() and 1.3.0 through matches_beyond().
    return matches_exact(c, v) || matches_beyond(c, v, true);
  case Op::less:
    return matches_beyond(c, v, false);
  case Op::less_eq:
    return matches_exact(c, v) || matches_beyond(c, v, false);
  case Op::tilde:
    return matches_tilde(c, v);
  case Op::caret:
    return matches_caret(c, v);
  }
  return false;
}

bool all_match(const std::vector<Comparator> &list, const Version &v) {
  for (const Comparator &c : list) {
    if (!matches(c, v)) {
      return false;
    }
  }
  if (v.pre.empty()) {
    return true;
  }
  // A pre-release matches only a requirement that names a pre-release of
  // the same major, minor and patch.
  for (const Comparator &c : list) {
    // An empty minor or patch equals no number, so only a comparator with all three fields can
    // admit a pre-release. `>=1.2.3-alpha, <2` takes 1.2.3-beta but not 1.2.4-beta, though both
    // lie between its bounds.
    if (!c.star && c.major == v.major && c.minor == v.minor && c.patch == v.patch &&
        !c.pre.empty()) {
      return true;
    }
  }
  return false;
}

} // namespace

Requirement::Requirement(std::string text, std::vector<Comparator> comparators)
    : m_text(std::move(text)), m_comparators(std::move(comparators)) {}
// These are defaulted here because the header only declares Comparator, and the vector needs the
// complete type to copy or destroy its elements.
Requirement::Requirement(const Requirement &) = default;
Requirement::Requirement(Requirement &&) noexcept = default;
Requirement &Requirement::operator=(const Requirement &) = default;
Requirement &Requirement::operator=(Requirement &&) noexcept = default;
Requirement::~Requirement() = default;

std::optional<Requirement> Requirement::parse(std::string_view text) {
  auto list = comparators(text);
  if (!list) {
    return std::nullopt;
  }
  return Requirement(std::string(text), std::move(*list));
}

bool Requirement::matches(const Version &version) const {
  return all_match(m_comparators, version);
}

FollowedRequirement Requirement::follow(const Version &version) const {
  if (m_comparators.size() == 1) {
    const Comparator &c = m_comparators.front();
    const bool keeps_meaning = c.op == Op::caret || c.op == Op::tilde || c.op == Op::exact ||
                               c.op == Op::greater_eq || c.op == Op::less_eq;
    // The operator alone does not rule out wildcards, since `>=1.*` keeps greater_eq.
    if (keeps_meaning && !c.has_wildcard) {
      // `>= 0.3` has the range 3 to 6, so moving to 0.4.0 gives `>= 0.4.0`.
      std::string text = m_text.substr(0, c.version_begin);
      text += version.text();
      text += m_text.substr(c.version_end);
      return {Following::rewrite, std::move(text)};
    }
  }
  if (matches(version)) {
    return {Following::keep, {}};
  }
  return {Following::refuse, {}};
}

bool requirement_matches(std::string_view requirement, const Version &version) {
  const auto parsed = Requirement::parse(requirement);
  return parsed && parsed->matches(version);
}

FollowedRequirement follow_requirement(std::string_view requirement, const Version &version) {
  const auto parsed = Requirement::parse(requirement);
  return parsed ? parsed->follow(version) : FollowedRequirement{Following::refuse, {}};
}

// The lower version goes first in either argument order: 0.4.0 and 0.3.0 give `>=0.3.0, <=0.4.0`.
// Having two comparators, the result is never rewritten by follow().
std::string bridging_requirement(const Version &a, const Version &b) {
  const bool a_first = a <= b;
  return ">=" + (a_first ? a : b).text() + ", <=" + (a_first ? b : a).text();
}

} // namespace ordel
