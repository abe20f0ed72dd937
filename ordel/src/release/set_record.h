// The record of a version set in progress and what the next set makes of
// it: its format, which record in `target` is this checkout's, and the
// requirements that the bridges still in the manifests stand for.
//
// A set writes its record before its first rename and removes it after its
// last. It holds only what the manifests cannot tell: the root of the
// checkout, the version that the set was going to and each bridge that the
// set wrote (a range of the old and the new version, which a requirement
// passes through while its package moves). The next set reads every
// manifest as it is now and each recorded bridge that is still in place as
// the requirement it replaced, at the version its package has now, and then
// plans as over a workspace that no set had touched. Pure functions of
// their arguments.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "release/internal_requirements.h"
#include "release/semver.h"
#include "util/function_ref.h"

namespace ordel {

// A bridge that a set wrote in place of a requirement.
struct RecordedBridge {
  // The manifest, relative to the workspace root, "/" between components.
  std::string manifest;
  // The TOML key of the requirement's value (dependencies, NAME, version).
  std::vector<std::string> key;
  // The range that the set wrote.
  std::string bridge;
  // The requirement that it replaced, as written there.
  std::string replaced;

  bool operator==(const RecordedBridge &) const = default;
};

struct SetRecord {
  // The checkout's root, links resolved.
  std::string root;
  // The version that the set sets.
  std::string version;
  std::vector<RecordedBridge> bridges;

  bool operator==(const SetRecord &) const = default;
};

// The record as its file holds it: fields each preceded by their length,
// closed by a field that says the record is whole.
std::string record_text(const SetRecord &record);

// The record in `text`; nothing when the text is not a whole record.
std::optional<SetRecord> read_record(std::string_view text);

// Sixteen hexadecimal digits that stand for the checkout at `root` (links
// resolved) in the names of its record and temporary files.
std::string checkout_tag(std::string_view root);

// "ordel-version-{tag}.pending", the name of a checkout's record.
std::string record_name(std::string_view tag);

// The tag in a record's file name; nothing for any other name.
std::optional<std::string> record_tag(std::string_view file_name);

// Whether `path` is a relative path of plain components ("/" between
// them; no ".", "..", empty component or "\\"), as a record names its
// manifests.
bool is_plain_relative_path(std::string_view path);

// A file that a record's name was found on, and what it holds.
struct RecordFile {
  std::string name;
  std::string text;
};

// The checkout's record among `files`, and whether it can be taken on.
struct OwnRecord {
  // The index of its file.
  std::size_t file;
  // The record; none when it cannot be taken on, and then `fault` says why.
  std::optional<SetRecord> record;
  std::string fault;
};

// Which of the record files in the `target` of the checkout at `root`, of
// the tag `tag`, is the checkout's: the one of its tag, or else the one
// whole record of another root that came with a copy or a move of the
// checkout. A whole record that names another root is this checkout's only
// when `shares_target(that root)` is false, that root's `target` being
// another directory; otherwise it belongs to the checkout that shares this
// `target`, and is never reported, removed or acted on. A record of the
// checkout's tag that is no whole record, or that names a manifest by
// anything but a plain relative path (no set writes one), is the
// checkout's but cannot be taken on; such a record of another tag is none
// of the checkout's. Nothing when no file is the checkout's.
std::optional<OwnRecord> own_record(std::span<const RecordFile> files, std::string_view root,
                                    std::string_view tag,
                                    FunctionRef<bool(const std::string &)> shares_target);

// What the requirements of the manifest `manifest` (relative to the root)
// stand for: each whose value is a bridge that `record` names at its key
// is read as the requirement that the bridge replaced, in that
// requirement's own form at `now`, the version its package has now
// (Requirement::follow()): `=0.3.0` bridged by `>=0.3.0, <=0.4.0` reads as
// `=0.4.0` once the package is at 0.4.0, and as `=0.3.0` before. A
// requirement of another form (a range) reads as written. The edits, in
// order, and the bridges they undo.
struct ReadBack {
  std::vector<TextEdit> edits;
  std::vector<RecordedBridge> bridges;
};
ReadBack read_back(const SetRecord &record, std::string_view manifest,
                   std::span<const InternalRequirement> requirements,
                   const std::optional<Version> &now);

// `text` fit for a line of a message: each control character written as an
// escape (`\n`, `\t`, `\r`, `\x1b`, …), so that what a record holds never
// breaks the line.
std::string escaped(std::string_view text);

} // namespace ordel
