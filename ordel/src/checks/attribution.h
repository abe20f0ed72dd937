// Which listed files are assets, and whether ATTRIBUTION.md credits them.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "util/lines.h"
#include "util/string_set.h"

namespace ordel {

// Image, icon, font and audio extensions, in lower case.
inline constexpr auto ASSET_EXTENSIONS = std::to_array<std::string_view>(
    {"png", "jpg", "jpeg", "svg", "ico", "icns", "ttf", "otf", "ttc", "woff", "woff2", "wav", "aif",
     "aiff", "flac", "mp3", "ogg", "gif", "webp"});

// Whether the extension of the path's file name (its last "/"-separated
// component, trailing "/" and "." components skipped), with ASCII letters
// lower-cased, is one of ASSET_EXTENSIONS. A name whose only "." comes first
// has no extension.
bool is_asset(std::string_view path);

// Every stretch of an attribution text between two consecutive backticks.
// "`{entry}`" occurs in the text exactly when `entry`, having no backtick of
// its own, is one of them; an entry with a backtick is searched for in the
// text. The text must outlive the index.
class AttributionIndex {
public:
  explicit AttributionIndex(std::string_view text);

  // Whether "`{entry}`" occurs in the text.
  bool contains_quoted(std::string_view entry) const;

private:
  std::string_view m_text;
  StringViewSet m_segments;
};

// Whether the text credits the path: "`{path}`" occurs in it, or "`{dir}/`"
// for one of the path's directories, nearest first (the root, an empty
// directory, is never tried).
bool has_attribution(std::string_view path, const AttributionIndex &index);

// Finds the assets of a `git ls-files` listing that the attribution text
// does not credit, taking the listing in chunks as it arrives: cut anywhere,
// it gives what it gives whole. Lines end at "\n", with a "\r" before it
// removed; a last line without "\n" counts when it is not empty. Each line
// is judged by the path that listed_path() finds in it, and an unattributed
// one kept as shown_path() shows it; nothing else of the listing is kept but
// an incomplete last line.
class ListingJudge {
public:
  // The text must outlive the judge, which indexes it here.
  explicit ListingJudge(std::string_view attribution);

  void feed(std::string_view chunk);

  // Judges the incomplete last line, if any, and gives the unattributed
  // assets in listing order, as often as listed.
  std::vector<std::string> finish();

private:
  void judge(std::string_view line);
  bool attributed(std::string_view path);

  AttributionIndex m_index;
  LineSplitter m_lines;
  std::string m_storage;
  // The last directory whose credit was looked up, and the answer.
  std::string m_last_directory;
  bool m_last_directory_credited = false;
  std::vector<std::string> m_missing;
};

// A ListingJudge's findings for a whole listing.
std::vector<std::string> unattributed_assets(std::string_view listing,
                                             std::string_view attribution);

} // namespace ordel
