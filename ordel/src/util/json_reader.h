// Strict reading of one JSON document: exactly one value, then only
// whitespace. Nesting is kept on a heap stack, never by recursion, so no
// depth can overflow the call stack.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/result.h"

namespace ordel {

// The length of a string or number, or the count of an object's members or
// an array's elements, as handed to a handler.
using JsonSize = std::size_t;

namespace json_detail {

// What is wrong, and the offset of the byte where it shows (the text's size
// when the text ends too early).
struct Fault {
  std::string_view what;
  std::size_t pos;
};

// "{what} at line {} column {}": the line counts the line feeds before the
// byte, the column the bytes of its line up to and including it; at the end
// of the text the column is the length of the last line.
std::string describe(std::string_view text, Fault fault);

// Bytes that a string holds as they stand and that need no closer look:
// printable ASCII other than the quote and the backslash.
constexpr std::array<bool, 256> k_plain_string_bytes = [] {
  std::array<bool, 256> plain{};
  for (std::size_t byte = 0x20; byte < 0x80; ++byte) {
    plain[byte] = byte != '"' && byte != '\\';
  }
  return plain;
}();

constexpr bool is_whitespace(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

constexpr bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// A string's content once read: a view into the text, or into `buffer` when
// escapes had to be decoded.
struct StringValue {
  std::string_view text;
  bool decoded = false;
};

// Reads the string whose opening quote is at `pos` from its first byte that
// is not plain (`from`): escapes decoded into `buffer`, every byte sequence
// checked to be well-formed UTF-8. Sets `pos` after the closing quote.
Result<StringValue, Fault> read_string_rest(std::string_view text, std::size_t &pos,
                                            std::size_t from, std::string &buffer);

// The reading itself: a loop over the tokens with the open containers on a
// stack, feeding every event to the handler as it reads it.
template <typename Handler> class Parser {
public:
  Parser(std::string_view text, Handler &handler) : m_text(text), m_handler(handler) {}

  // Nothing when the text is one document; else the first fault.
  std::optional<Fault> run() {
    std::size_t &pos = m_pos;
    skip_whitespace();
    for (;;) {
      if (auto fault = value()) {
        return fault;
      }
      // After a complete value: close containers, or go on to the next
      // member or element.
      for (;;) {
        if (m_open.empty()) {
          skip_whitespace();
          if (pos < m_text.size()) {
            return Fault{"trailing characters", pos};
          }
          return std::nullopt;
        }
        Open &open = m_open.back();
        ++open.count;
        skip_whitespace();
        if (pos >= m_text.size()) {
          return Fault{open.object ? "EOF while parsing an object" : "EOF while parsing a list",
                       pos};
        }
        const char c = m_text[pos];
        if (c == ',') {
          ++pos;
          skip_whitespace();
          if (open.object) {
            if (auto fault = member_name()) {
              return fault;
            }
          }
          break;
        }
        if (c != (open.object ? '}' : ']')) {
          return Fault{open.object ? "expected `,` or `}`" : "expected `,` or `]`", pos};
        }
        m_token = pos;
        const JsonSize count = open.count;
        const bool object = open.object;
        m_open.pop_back();
        if (!(object ? m_handler.EndObject(count) : m_handler.EndArray(count))) {
          return stopped();
        }
        ++pos;
      }
    }
  }

private:
  struct Open {
    bool object;
    JsonSize count;
  };

  void skip_whitespace() {
    while (m_pos < m_text.size() && is_whitespace(m_text[m_pos])) {
      ++m_pos;
    }
  }

  // Where the token of the event that the handler refused begins.
  Fault stopped() const {
    return Fault{"invalid JSON", m_token};
  }

  // Nothing when the handler goes on; else the stop.
  std::optional<Fault> handled(bool go_on) const {
    if (go_on) {
      return std::nullopt;
    }
    return stopped();
  }

  // Reads the value at `m_pos`, or opens the container there: an empty one
  // is closed at once, a filled one is left open with the reading at its
  // first element (after its first member's name and colon).
  std::optional<Fault> value() {
    std::size_t &pos = m_pos;
    for (;;) {
      if (pos >= m_text.size()) {
        return Fault{"EOF while parsing a value", pos};
      }
      m_token = pos;
      switch (m_text[pos]) {
      case '{':
        if (!m_handler.StartObject()) {
          return stopped();
        }
        ++pos;
        skip_whitespace();
        if (pos < m_text.size() && m_text[pos] == '}') {
          ++pos;
          return handled(m_handler.EndObject(0));
        }
        m_open.push_back(Open{true, 0});
        if (auto fault = member_name()) {
          return fault;
        }
        continue;
      case '[':
        if (!m_handler.StartArray()) {
          return stopped();
        }
        ++pos;
        skip_whitespace();
        if (pos < m_text.size() && m_text[pos] == ']') {
          ++pos;
          return handled(m_handler.EndArray(0));
        }
        m_open.push_back(Open{false, 0});
        continue;
      case '"': {
        auto string = read_string();
        if (!string) {
          return string.error();
        }
        return handled(m_handler.String(string->text.data(), string->text.size(), string->decoded));
      }
      case 'n':
        if (auto fault = literal("null")) {
          return fault;
        }
        return handled(m_handler.Null());
      case 't':
        if (auto fault = literal("true")) {
          return fault;
        }
        return handled(m_handler.Bool(true));
      case 'f':
        if (auto fault = literal("false")) {
          return fault;
        }
        return handled(m_handler.Bool(false));
      default:
        return number();
      }
    }
  }

  // After an object's `{` or `,` and the whitespace after it: the member's
  // name, the colon and the whitespace before its value.
  std::optional<Fault> member_name() {
    std::size_t &pos = m_pos;
    if (pos >= m_text.size()) {
      return Fault{"EOF while parsing an object", pos};
    }
    if (m_text[pos] != '"') {
      return Fault{"expected a member name", pos};
    }
    m_token = pos;
    auto name = read_string();
    if (!name) {
      return name.error();
    }
    if (!m_handler.Key(name->text.data(), name->text.size(), name->decoded)) {
      return stopped();
    }
    skip_whitespace();
    if (pos >= m_text.size()) {
      return Fault{"EOF while parsing an object", pos};
    }
    if (m_text[pos] != ':') {
      return Fault{"expected `:`", pos};
    }
    ++pos;
    skip_whitespace();
    return std::nullopt;
  }

  Result<StringValue, Fault> read_string() {
    const char *const data = m_text.data();
    const std::size_t size = m_text.size();
    const std::size_t start = m_pos + 1;
    std::size_t end = start;
    while (end < size && k_plain_string_bytes[static_cast<unsigned char>(data[end])]) {
      ++end;
    }
    if (end < size && data[end] == '"') {
      m_pos = end + 1;
      return StringValue{std::string_view(data + start, end - start)};
    }
    return read_string_rest(m_text, m_pos, end, m_buffer);
  }

  // The rest of the literal `word` whose first byte is at `m_pos`.
  std::optional<Fault> literal(std::string_view word) {
    for (std::size_t i = 1; i < word.size(); ++i) {
      const std::size_t at = m_pos + i;
      if (at >= m_text.size()) {
        return Fault{"EOF while parsing a value", at};
      }
      if (m_text[at] != word[i]) {
        return Fault{"expected value", at};
      }
    }
    m_pos += word.size();
    return std::nullopt;
  }

  // A number, handed on as it stands; anything else that is no value is
  // refused here too.
  std::optional<Fault> number() {
    const std::size_t start = m_pos;
    std::size_t &pos = m_pos;
    const auto at = [&](std::size_t i) { return i < m_text.size() ? m_text[i] : '\0'; };
    const auto digits = [&] {
      while (is_digit(at(pos))) {
        ++pos;
      }
    };
    const auto missing = [&](std::string_view what) {
      return Fault{pos >= m_text.size() ? "EOF while parsing a value" : what, pos};
    };
    if (at(pos) == '-') {
      ++pos;
    }
    if (at(pos) == '0') {
      ++pos;
    } else if (is_digit(at(pos))) {
      digits();
    } else {
      return missing("expected value");
    }
    if (at(pos) == '.') {
      ++pos;
      if (!is_digit(at(pos))) {
        return missing("invalid number");
      }
      digits();
    }
    if (at(pos) == 'e' || at(pos) == 'E') {
      ++pos;
      if (at(pos) == '+' || at(pos) == '-') {
        ++pos;
      }
      if (!is_digit(at(pos))) {
        return missing("invalid number");
      }
      digits();
    }
    return handled(m_handler.RawNumber(m_text.data() + start, pos - start, false));
  }

  std::string_view m_text;
  Handler &m_handler;
  std::size_t m_pos = 0;
  std::size_t m_token = 0;
  std::vector<Open> m_open;
  std::string m_buffer;
};

} // namespace json_detail

// Feeds the JSON document in `text` to a `Handler(args...)` and returns the
// handler, or the description of the first fault, "{what} at line {} column
// {}". The handler takes these events, each returning whether to go on:
//
//   Null(), Bool(bool), RawNumber(text, size, copy), String(text, size, copy),
//   Key(text, size, copy), StartObject(), EndObject(members), StartArray(),
//   EndArray(elements)
//
// with `text` a `const char *` and the sizes JsonSize. Numbers arrive as they
// stand in `text`, never converted. Strings and keys arrive decoded and as
// valid UTF-8 (an escaped low surrogate without its high one as three
// U+FFFD), never more than 3/2 as long as they stand in `text`; `copy` is
// true when they live only until the call returns, false when they point into
// `text`. A handler that returns false stops the reading with "invalid JSON".
template <typename Handler, typename... Args>
Result<Handler, std::string> read_json(std::string_view text, const Args &...args) {
  Handler handler(args...);
  json_detail::Parser<Handler> parser(text, handler);
  if (const std::optional<json_detail::Fault> fault = parser.run()) {
    return json_detail::describe(text, *fault);
  }
  return handler;
}

} // namespace ordel
