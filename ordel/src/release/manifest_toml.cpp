#include "release/manifest_toml.h"

#include <algorithm>
#include <cstdint>

#include "util/hex.h"
#include "util/utf8.h"

namespace ordel {

namespace {

bool is_bare_key_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// A string as it stands in the text: its decoded content and where the
// content lies between the quotes.
struct ScannedString {
  std::string text;
  std::size_t begin = 0;
  std::size_t end = 0;
};

// A recursive-descent reading of the TOML that manifests use. Every method
// returns false at the first thing it cannot read, with m_pos there.
class Scanner {
public:
  explicit Scanner(std::string_view text) : m_text(text) {}

  bool scan() {
    std::vector<std::string> table;
    while (m_pos < m_text.size()) {
      skip_blanks();
      if (take_line_end()) {
        continue;
      }
      if (peek() == '[') {
        if (!header(table)) {
          return false;
        }
      } else {
        std::vector<std::string> key = table;
        if (!keys(key) || !take_after_blanks('=')) {
          return false;
        }
        // workspace.members = [...] or workspace = { ... } at the top.
        m_defines_workspace = m_defines_workspace ||
                              (key.front() == "workspace" && (key.size() > 1 || peek() == '{'));
        if (!value(key, true)) {
          return false;
        }
      }
      skip_blanks();
      if (!take_line_end()) {
        return false;
      }
    }
    return true;
  }

  void skip(std::size_t bytes) {
    m_pos += bytes;
  }

  std::vector<TomlValue> take_values() && {
    return std::move(m_values);
  }
  std::vector<TextSpan> take_multi_line_strings() && {
    return std::move(m_multi_line_strings);
  }
  bool defines_workspace() const {
    return m_defines_workspace;
  }

  // The line number of the place where reading stopped.
  std::size_t line() const {
    return 1 +
           static_cast<std::size_t>(std::count(
               m_text.begin(),
               m_text.begin() + static_cast<std::ptrdiff_t>(std::min(m_pos, m_text.size())), '\n'));
  }

private:
  char peek(std::size_t ahead = 0) const {
    return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : '\0';
  }
  bool at_end() const {
    return m_pos >= m_text.size();
  }
  bool looking_at(std::string_view token) const {
    return m_text.substr(m_pos).starts_with(token);
  }

  void skip_blanks() {
    while (peek() == ' ' || peek() == '\t') {
      ++m_pos;
    }
  }

  // A comment, then the end of the line or of the text.
  bool take_line_end() {
    if (peek() == '#') {
      while (!at_end() && peek() != '\n') {
        ++m_pos;
      }
    }
    if (at_end()) {
      return true;
    }
    if (looking_at("\r\n")) {
      m_pos += 2;
      return true;
    }
    if (peek() == '\n') {
      ++m_pos;
      return true;
    }
    return false;
  }

  // Blanks, line ends and comments, as arrays allow between their values.
  void skip_space() {
    for (;;) {
      skip_blanks();
      if (at_end() || !take_line_end()) {
        return;
      }
    }
  }

  bool take_after_blanks(char c) {
    skip_blanks();
    if (peek() != c) {
      return false;
    }
    ++m_pos;
    skip_blanks();
    return true;
  }

  bool header(std::vector<std::string> &table) {
    const bool array = looking_at("[[");
    m_pos += array ? 2 : 1;
    skip_blanks();
    table.clear();
    if (!keys(table)) {
      return false;
    }
    skip_blanks();
    if (!looking_at(array ? "]]" : "]")) {
      return false;
    }
    m_pos += array ? 2 : 1;
    if (array) {
      table.emplace_back("[]");
    }
    m_defines_workspace = m_defines_workspace || table.front() == "workspace";
    return true;
  }

  // A dotted key, appended to `key` part by part.
  bool keys(std::vector<std::string> &key) {
    for (;;) {
      skip_blanks();
      std::string part;
      if (!simple_key(part)) {
        return false;
      }
      key.push_back(std::move(part));
      skip_blanks();
      if (peek() != '.') {
        return true;
      }
      ++m_pos;
    }
  }

  bool simple_key(std::string &part) {
    if ((peek() == '"' || peek() == '\'') && !opens_multi_line()) {
      ScannedString quoted;
      return quoted_string(quoted) && (part = std::move(quoted.text), true);
    }
    const std::size_t start = m_pos;
    while (is_bare_key_char(peek())) {
      ++m_pos;
    }
    part = std::string(m_text.substr(start, m_pos - start));
    return m_pos > start;
  }

  bool value(const std::vector<std::string> &key, bool record) {
    const char c = peek();
    if (c == '"' || c == '\'') {
      ScannedString string;
      if (!quoted_string(string)) {
        return false;
      }
      if (record) {
        m_values.push_back(
            {key, TomlValue::Kind::string, std::move(string.text), string.begin, string.end});
      }
      return true;
    }
    if (c == '{') {
      return inline_table(key, record);
    }
    if (c == '[') {
      return array();
    }
    return bare_value(key, record);
  }

  // true, false, a number or a date-time.
  bool bare_value(const std::vector<std::string> &key, bool record) {
    const std::size_t start = m_pos;
    const auto bare_end = [this] {
      while (!at_end() && std::string_view(" \t\r\n,]}#").find(peek()) == std::string_view::npos) {
        ++m_pos;
      }
    };
    bare_end();
    // A date and a time may stand apart by one blank: 1979-05-27 07:32:00.
    if (m_pos - start == 10 && m_text[start + 4] == '-' && peek() == ' ' && peek(1) >= '0' &&
        peek(1) <= '9') {
      ++m_pos;
      bare_end();
    }
    if (m_pos == start) {
      return false;
    }
    const std::string_view token = m_text.substr(start, m_pos - start);
    if (record) {
      const bool boolean = token == "true" || token == "false";
      m_values.push_back({key, boolean ? TomlValue::Kind::boolean : TomlValue::Kind::other,
                          std::string(token), start, m_pos});
    }
    return true;
  }

  bool inline_table(const std::vector<std::string> &key, bool record) {
    ++m_pos;
    skip_space();
    if (peek() == '}') {
      ++m_pos;
      return true;
    }
    for (;;) {
      std::vector<std::string> inner = key;
      if (!keys(inner) || !take_after_blanks('=') || !value(inner, record)) {
        return false;
      }
      skip_space();
      if (peek() == '}') {
        ++m_pos;
        return true;
      }
      if (peek() != ',') {
        return false;
      }
      ++m_pos;
      skip_space();
    }
  }

  bool array() {
    ++m_pos;
    for (;;) {
      skip_space();
      if (peek() == ']') {
        ++m_pos;
        return true;
      }
      if (!value({}, false)) {
        return false;
      }
      skip_space();
      if (peek() == ',') {
        ++m_pos;
      } else if (peek() != ']') {
        return false;
      }
    }
  }

  // A newline directly after the opening quotes of a multi-line string
  // belongs to no content.
  void skip_first_newline() {
    if (looking_at("\r\n")) {
      m_pos += 2;
    } else if (peek() == '\n') {
      ++m_pos;
    }
  }

  // A string at its opening quote: '…' and '''…''' are literal, "…" and
  // """…""" take escapes; the triple forms span lines.
  bool quoted_string(ScannedString &out) {
    const char quote = peek();
    const bool multi = opens_multi_line();
    const std::size_t open = m_pos;
    m_pos += multi ? 3 : 1;
    out.begin = m_pos;
    if (multi) {
      skip_first_newline();
    }
    for (;;) {
      if (at_end() || (!multi && (peek() == '\n' || peek() == '\r'))) {
        return false;
      }
      if (multi ? closes_at(quote) : peek() == quote) {
        out.end = m_pos;
        m_pos += multi ? 3 : 1;
        if (multi) {
          m_multi_line_strings.push_back({open, m_pos});
        }
        return true;
      }
      if (quote == '\'' || peek() != '\\') {
        out.text += peek();
        ++m_pos;
      } else if (!escape(out.text, multi)) {
        return false;
      }
    }
  }

  // At three quotes of one kind, which open a multi-line string.
  bool opens_multi_line() const {
    return peek(1) == peek() && peek(2) == peek();
  }

  // At the three quotes that close a multi-line string: up to two quotes
  // before them still belong to the content, so a run of quotes closes the
  // string only where exactly three are left.
  bool closes_at(char quote) const {
    std::size_t run = 0;
    while (run < 4 && peek(run) == quote) {
      ++run;
    }
    return run == 3;
  }

  bool escape(std::string &out, bool multi) {
    ++m_pos;
    const char c = peek();
    ++m_pos;
    switch (c) {
    case 'b':
      out += '\b';
      return true;
    case 't':
      out += '\t';
      return true;
    case 'n':
      out += '\n';
      return true;
    case 'f':
      out += '\f';
      return true;
    case 'r':
      out += '\r';
      return true;
    case '"':
      out += '"';
      return true;
    case '\\':
      out += '\\';
      return true;
    case 'u':
      return unicode_escape(out, 4);
    case 'U':
      return unicode_escape(out, 8);
    default:
      break;
    }
    // A backslash at the end of a line in a multi-line string joins it to
    // the next non-blank character.
    --m_pos;
    if (!multi) {
      return false;
    }
    skip_blanks();
    if (!looking_at("\n") && !looking_at("\r\n")) {
      return false;
    }
    while (peek() == ' ' || peek() == '\t' || peek() == '\n' || looking_at("\r\n")) {
      m_pos += peek() == '\r' ? 2 : 1;
    }
    return true;
  }

  bool unicode_escape(std::string &out, std::size_t digits) {
    std::uint32_t code = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      const int digit = hex_value(peek());
      if (digit < 0) {
        return false;
      }
      code = code * 16 + static_cast<std::uint32_t>(digit);
      ++m_pos;
    }
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    append_utf8(out, code);
    return true;
  }

  std::string_view m_text;
  std::size_t m_pos = 0;
  std::vector<TomlValue> m_values;
  std::vector<TextSpan> m_multi_line_strings;
  bool m_defines_workspace = false;
};

// Scans a whole text, which may begin with a byte order mark, as cargo
// accepts it.
bool scan_whole(Scanner &scanner, std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) {
    scanner.skip(3);
  }
  return scanner.scan();
}

} // namespace

Result<std::vector<TomlValue>, std::size_t> scan_toml(std::string_view text) {
  Scanner scanner(text);
  if (!scan_whole(scanner, text)) {
    return scanner.line();
  }
  return std::move(scanner).take_values();
}

std::optional<bool> defines_workspace_table(std::string_view text) {
  Scanner scanner(text);
  if (!scan_whole(scanner, text)) {
    return std::nullopt;
  }
  return scanner.defines_workspace();
}

std::optional<std::vector<TextSpan>> multi_line_strings(std::string_view text) {
  Scanner scanner(text);
  if (!scan_whole(scanner, text)) {
    return std::nullopt;
  }
  return std::move(scanner).take_multi_line_strings();
}

} // namespace ordel
