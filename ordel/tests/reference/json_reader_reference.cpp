#include "reference/json_reader_reference.h"

#include <algorithm>
#include <array>

#include "checks/metadata_builder.h"
#include "util/utf8.h"

namespace ordel::reference {

namespace json_detail {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_whitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// "{what} at line {} column {}" for the byte at `pos`; the line counts the
// line feeds before it, the column the bytes of its line up to and including
// it. At the end of the input the column is the length of the last line.
std::string at_position(std::string_view text, std::string_view what, std::size_t pos) {
  const std::string_view before = text.substr(0, std::min(pos, text.size()));
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t last_feed = before.rfind('\n');
  const std::size_t line_start = last_feed == std::string_view::npos ? 0 : last_feed + 1;
  const std::size_t column = before.size() - line_start + (pos < text.size() ? 1 : 0);
  std::string message(what);
  message += " at line " + std::to_string(line) + " column " + std::to_string(column);
  return message;
}

// The first byte, from the backslash at `pos`, that is not part of a
// well-formed \uXXXX escape or of the second escape of a surrogate pair.
std::size_t unicode_escape_fault(std::string_view text, std::size_t pos) {
  for (int escape = 0; escape < 2; ++escape, pos += 6) {
    if (pos >= text.size() || text[pos] != '\\') {
      return pos;
    }
    if (pos + 1 >= text.size() || text[pos + 1] != 'u') {
      return pos + 1;
    }
    for (std::size_t i = pos + 2; i < pos + 6; ++i) {
      if (i >= text.size() || !is_hex(text[i])) {
        return i;
      }
    }
  }
  // Two well-formed escapes that make no pair: the second one's last digit.
  return pos - 1;
}

// Where RapidJSON stops reading a number that begins at `pos`, and whether
// what it read there is a complete number.
struct NumberExtent {
  std::size_t end;
  bool complete;
};

NumberExtent number_extent(std::string_view text, std::size_t pos) {
  const auto digits = [&](std::size_t from) {
    while (from < text.size() && is_digit(text[from])) {
      ++from;
    }
    return from;
  };
  if (pos < text.size() && text[pos] == '-') {
    ++pos;
  }
  if (pos >= text.size() || !is_digit(text[pos])) {
    return {pos, false};
  }
  pos = text[pos] == '0' ? pos + 1 : digits(pos);
  if (pos < text.size() && text[pos] == '.') {
    if (pos + 1 >= text.size() || !is_digit(text[pos + 1])) {
      return {pos + 1, false};
    }
    pos = digits(pos + 1);
  }
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
      ++pos;
    }
    if (pos >= text.size() || !is_digit(text[pos])) {
      return {pos, false};
    }
    pos = digits(pos);
  }
  return {pos, true};
}

// What a fault that needs no closer look is called: at the end of the text,
// and anywhere else.
struct FaultName {
  rapidjson::ParseErrorCode code;
  std::string_view at_end;
  std::string_view elsewhere;
};

constexpr std::array<FaultName, 9> k_fault_names{{
    {rapidjson::kParseErrorDocumentEmpty, "EOF while parsing a value", "expected value"},
    {rapidjson::kParseErrorValueInvalid, "EOF while parsing a value", "expected value"},
    {rapidjson::kParseErrorObjectMissName, "EOF while parsing an object", "expected a member name"},
    {rapidjson::kParseErrorObjectMissColon, "EOF while parsing an object", "expected `:`"},
    {rapidjson::kParseErrorObjectMissCommaOrCurlyBracket, "EOF while parsing an object",
     "expected `,` or `}`"},
    {rapidjson::kParseErrorArrayMissCommaOrSquareBracket, "EOF while parsing a list",
     "expected `,` or `]`"},
    {rapidjson::kParseErrorNumberMissFraction, "EOF while parsing a value", "invalid number"},
    {rapidjson::kParseErrorNumberMissExponent, "EOF while parsing a value", "invalid number"},
    // The end, or a NUL byte.
    {rapidjson::kParseErrorStringMissQuotationMark, "EOF while parsing a string",
     "control character in string"},
}};

} // namespace

std::string describe_fault(std::string_view text, rapidjson::ParseErrorCode code,
                           std::size_t offset) {
  using namespace rapidjson;
  std::size_t pos = offset;
  const auto at_end = [&] { return pos >= text.size(); };
  for (const FaultName &name : k_fault_names) {
    if (name.code == code) {
      return at_position(text, at_end() ? name.at_end : name.elsewhere, pos);
    }
  }
  std::string_view what = "invalid JSON";
  switch (code) {
  case kParseErrorStringEscapeInvalid: // a bad escape, or a control character
    if (pos < text.size() && text[pos] == '\\') {
      ++pos;
      what = at_end() ? "EOF while parsing a string" : "invalid escape";
    } else {
      what = "control character in string";
    }
    break;
  case kParseErrorStringUnicodeEscapeInvalidHex:
  case kParseErrorStringUnicodeSurrogateInvalid:
    pos = unicode_escape_fault(text, pos);
    what = at_end()                                           ? "EOF while parsing a string"
           : code == kParseErrorStringUnicodeEscapeInvalidHex ? "invalid escape"
                                                              : "unpaired surrogate in string";
    break;
  case kParseErrorNumberTooBig:
    // Left only by a number that breaks off (read_json() blanks every whole
    // one) and whose integer part is beyond the range of a double. RapidJSON
    // stops at its first byte; JSON sets no range, so the fault is where the
    // number breaks off, as RapidJSON would report it had it read on.
    pos = number_extent(text, pos).end;
    what = at_end() ? "EOF while parsing a value" : "invalid number";
    break;
  case kParseErrorStringInvalidEncoding: // reported where the broken sequence starts
    pos += std::min<std::size_t>(utf8_error_offset(text.substr(pos, 4)).value_or(0), 3);
    what = at_end() ? "EOF while parsing a string" : "invalid UTF-8 in string";
    break;
  default:
    break;
  }
  return at_position(text, what, pos);
}

std::string describe_trailing(std::string_view text, std::size_t end) {
  while (end < text.size() && is_whitespace(text[end])) {
    ++end;
  }
  return end < text.size() ? at_position(text, "trailing characters", end) : std::string();
}

std::string with_numbers_blanked(std::string_view text) {
  std::string out(text);
  std::size_t pos = 0;
  while (pos < out.size()) {
    const char c = out[pos];
    if (c == '"') {
      // Skip the string; escapes are two bytes at least.
      ++pos;
      while (pos < out.size() && out[pos] != '"') {
        pos += out[pos] == '\\' ? 2 : 1;
      }
      ++pos;
    } else if (c == '-' || is_digit(c)) {
      const NumberExtent number = number_extent(out, pos);
      if (!number.complete) {
        // The reader stops with a fault here, so nothing after it matters.
        break;
      }
      out[pos] = '0';
      std::fill(out.begin() + static_cast<std::ptrdiff_t>(pos) + 1,
                out.begin() + static_cast<std::ptrdiff_t>(number.end), ' ');
      pos = number.end;
    } else {
      ++pos;
    }
  }
  return out;
}

} // namespace json_detail

bool has_too_big_number(std::string_view text) {
  const auto reading =
      json_detail::read_once<MetadataBuilder>(text, is_valid_utf8(text), text.size());
  return reading.result.Code() == rapidjson::kParseErrorNumberTooBig;
}

TaskResult<Metadata> read_metadata(std::string_view json) {
  auto builder = read_json<MetadataBuilder>(json, json.size());
  if (!builder) {
    return TaskError{std::move(builder).error()};
  }
  return std::move(*builder).take();
}

} // namespace ordel::reference
