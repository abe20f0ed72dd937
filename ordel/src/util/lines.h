// Walking the lines of a text.
#pragma once

#include <string>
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

// Cuts a text that arrives in chunks into the lines that for_each_line()
// finds in the whole of it, however it is cut. Only an incomplete last line
// is held back (copied); every other line is a view into its chunk.
class LineSplitter {
public:
  // Calls `visit` with each line that ends in this chunk. A line is valid
  // only during the call.
  template <typename Visit> void feed(std::string_view chunk, Visit &&visit) {
    if (!m_partial.empty()) {
      const std::size_t lf = chunk.find('\n');
      if (lf == std::string_view::npos) {
        m_partial += chunk;
        return;
      }
      m_partial += chunk.substr(0, lf + 1);
      visit(piece_at(m_partial, 0).line);
      m_partial.clear();
      chunk.remove_prefix(lf + 1);
    }
    for (std::size_t pos = 0; pos < chunk.size();) {
      const Piece next = piece_at(chunk, pos);
      if (!next.whole.ends_with('\n')) {
        m_partial.assign(next.whole);
        return;
      }
      pos += next.whole.size();
      visit(next.line);
    }
  }

  // Calls `visit` with the last line when the text did not end with an LF.
  template <typename Visit> void finish(Visit &&visit) {
    if (!m_partial.empty()) {
      visit(std::string_view(m_partial));
      m_partial.clear();
    }
  }

private:
  std::string m_partial;
};

} // namespace ordel
