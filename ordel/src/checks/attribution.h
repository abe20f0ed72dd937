// Which listed files are assets, and whether ATTRIBUTION.md credits them.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "util/string_set.h"

namespace ordel {

// Image, icon, font and audio extensions, in lower case.
inline constexpr std::array<std::string_view, 19> ASSET_EXTENSIONS{
    "png",   "jpg", "jpeg", "svg",  "ico",  "icns", "ttf", "otf", "ttc", "woff",
    "woff2", "wav", "aif",  "aiff", "flac", "mp3",  "ogg", "gif", "webp"};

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

// The same rule by plain substring searches over the whole text, as it
// reads; the reference that has_attribution() is tested against.
bool has_attribution_literal(std::string_view path, std::string_view text);

// The assets of a `git ls-files` listing that the attribution text does not
// credit, in listing order and as often as listed, each as shown_path()
// shows it. Lines end at "\n", with a "\r" before it removed; a last line
// without "\n" counts when it is not empty. Each line is judged by the path
// that listed_path() finds in it.
std::vector<std::string> unattributed_assets(std::string_view listing,
                                             std::string_view attribution);

// unattributed_assets() by has_attribution_literal(): the reference.
std::vector<std::string> unattributed_assets_literal(std::string_view listing,
                                                     std::string_view attribution);

} // namespace ordel
