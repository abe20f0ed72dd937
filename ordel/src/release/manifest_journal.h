// The record that a set of manifest renames is under way, written before
// the first rename and removed after the last, so that the next run can
// finish a run that was killed in between. Pure functions of their
// arguments.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ordel {

// One rename: the temporary file and the file that it replaces.
struct JournalRename {
  std::string temporary;
  std::string target;

  bool operator==(const JournalRename &) const = default;
};

struct Journal {
  // The version that the run sets.
  std::string version;
  // In the order in which they are made.
  std::vector<JournalRename> renames;
};

// The journal as its file holds it: NUL-terminated fields, closed by a
// field that says the record is whole.
std::string journal_text(const Journal &journal);

// The journal in `text`; nothing when the text is not a whole journal (a
// write that was cut short, or any other file).
std::optional<Journal> read_journal(std::string_view text);

} // namespace ordel
