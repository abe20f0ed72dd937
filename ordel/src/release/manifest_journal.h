// The record of a version set in progress, written before its first rename
// and removed after its last, so that the next set knows the texts that a
// set killed in between left: which of them are its own and where they were
// going. Pure functions of their arguments.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ordel {

// One manifest that the set replaces.
struct JournalManifest {
  // Relative to the workspace root, "/" between its components.
  std::string path;
  // What the manifest holds before its last rename: its text when the set
  // read it, and the one it passes through.
  std::vector<std::string> texts;
  // What it holds once the set has ended.
  std::string final_text;

  bool operator==(const JournalManifest &) const = default;
};

struct Journal {
  // The workspace root, links resolved: a journal serves that checkout only.
  std::string root;
  // The version that the set sets.
  std::string version;
  std::vector<JournalManifest> manifests;

  bool operator==(const Journal &) const = default;
};

// The journal as its file holds it: fields each preceded by their length,
// closed by a field that says the record is whole.
std::string journal_text(const Journal &journal);

// The journal in `text`; nothing when the text is not a whole journal.
std::optional<Journal> read_journal(std::string_view text);

// Sixteen hexadecimal digits that stand for the workspace at `root` (links
// resolved) in the names of its journal and temporary files, so that
// checkouts sharing one `target` keep apart.
std::string checkout_tag(std::string_view root);

// Whether `path` is a relative path of plain components ("/" between
// them; no ".", "..", empty component or "\\"), as a journal names its
// manifests.
bool is_plain_relative_path(std::string_view path);

} // namespace ordel
