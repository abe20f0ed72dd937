// Walking the lines of a text.
#pragma once

#include <string_view>

namespace ordel {

// A stretch of a text cut after an LF: the whole piece with its line
// ending, and the line, which is the piece without the LF and a CR directly
// before it. The last piece has no LF when the text does not end in one.
struct Piece {
  std::string_view whole;
  std::string_view line;
};

// The piece that starts at `pos`, which must lie inside the text.
inline Piece piece_at(std::string_view text, std::size_t pos) {
  const std::size_t lf = text.find('\n', pos);
  if (lf == std::string_view::npos) {
    const std::string_view rest = text.substr(pos);
    return {rest, rest};
  }
  std::string_view line = text.substr(pos, lf - pos);
  if (line.ends_with('\r')) {
    line.remove_suffix(1);
  }
  return {text.substr(pos, lf + 1 - pos), line};
}

// Calls `visit` with the line of each piece of `text`.
template <typename Visit> void for_each_line(std::string_view text, Visit &&visit) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Piece piece = piece_at(text, pos);
    pos += piece.whole.size();
    visit(piece.line);
  }
}

} // namespace ordel
