// Manifest text and a version value against the manifest scan, the
// requirement rewriting and cargo's matching rules. The input's first line
// is the value, the rest is the manifest of /ws/crates/mix, whose
// neighbours /ws/crates/model and /ws/crates/time take the workspace
// version.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "release/internal_requirements.h"
#include "release/manifest_toml.h"
#include "release/manifest_version.h"
#include "release/version_requirement.h"

namespace ordel::fuzz {
namespace {

// Every string's content lies inside the text, in order; only strings
// without escapes read as they stand.
void check_values(std::string_view text, const std::vector<TomlValue> &values) {
  std::size_t previous = 0;
  for (const TomlValue &value : values) {
    require(value.begin <= value.end && value.end <= text.size(), "values lie inside the text");
    require(value.begin >= previous, "values come in the order of the text");
    previous = value.end;
  }
}

std::vector<TextEdit> edits_for(std::string_view text, const std::vector<TomlValue> &values,
                                const Version &version, bool &refused) {
  StringViewSet dirs;
  dirs.insert("/ws/crates/model");
  dirs.insert("/ws/crates/time");
  const auto requirements =
      internal_requirements("/ws/crates/mix", values, dirs, sys::PathStyle::posix);
  auto edits = requirement_edits("m", requirements, version);
  refused = !edits;
  if (!edits) {
    require(edits.error().message.starts_with("m: the requirement `"), "a refusal names all");
    return {};
  }
  std::size_t previous = 0;
  for (const TextEdit &edit : *edits) {
    require(edit.begin >= previous && edit.begin <= edit.end && edit.end <= text.size(),
            "edits lie apart and inside the text");
    require(requirement_matches(edit.text, version), "a rewritten requirement matches");
    previous = edit.end;
  }
  return std::move(*edits);
}

} // namespace
} // namespace ordel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace ordel;
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  const std::size_t lf = input.find('\n');
  const std::string_view first = input.substr(0, lf);
  const std::string_view manifest =
      lf == std::string_view::npos ? std::string_view() : input.substr(lf + 1);

  // The first line as a requirement, against a valid version.
  const Version rc = Version::parse("0.4.0-rc.1").value();
  const FollowedRequirement followed = follow_requirement(first, rc);
  fuzz::require(followed.how != Following::keep || requirement_matches(first, rc),
                "a kept requirement matches");

  const bool valid = set_version("[workspace.package]\nversion = \"0\"\n", first).ok();
  const Version version = Version::parse(valid ? first : "0.4.0").value();
  const auto values = scan_toml(manifest);
  if (!values) {
    return 0;
  }
  fuzz::check_values(manifest, *values);
  bool refused = false;
  const std::vector<TextEdit> edits = fuzz::edits_for(manifest, *values, version, refused);
  if (refused) {
    return 0;
  }
  // The rewritten manifest reads again, and following the same version once
  // more changes nothing.
  const std::string once = apply_edits(manifest, edits);
  const auto again = scan_toml(once);
  fuzz::require(again.ok(), "a rewritten manifest still reads");
  const std::vector<TextEdit> second = fuzz::edits_for(once, *again, version, refused);
  fuzz::require(!refused && apply_edits(once, second) == once, "following twice is following once");
  return 0;
}
