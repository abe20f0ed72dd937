// The JSON reading that ordel did through RapidJSON 1.1.0's SAX reader,
// kept as the reference that the tests, the fuzz targets and the benchmarks
// hold ordel's own reader (util/json_reader.h) to: the same events for the
// same handler, the same fault descriptions. RapidJSON is a dependency of
// the tests alone.
#pragma once

#include <rapidjson/error/error.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "checks/metadata.h"
#include "task_error.h"
#include "util/json_reader.h"
#include "util/result.h"
#include "util/utf8.h"

namespace ordel::reference {

namespace json_detail {

// "{what} at line {} column {}" for a fault that RapidJSON reported at
// `offset` in `text`.
std::string describe_fault(std::string_view text, rapidjson::ParseErrorCode code,
                           std::size_t offset);

// "trailing characters at line {} column {}" when anything but whitespace
// follows the value that ends at `end`; empty otherwise.
std::string describe_trailing(std::string_view text, std::size_t end);

// `text` with every complete number outside strings replaced by "0" and
// blanks of the same length, so that the structure and every offset stay as
// they were.
std::string with_numbers_blanked(std::string_view text);

constexpr unsigned k_flags = rapidjson::kParseIterativeFlag |
                             rapidjson::kParseNumbersAsStringsFlag |
                             rapidjson::kParseStopWhenDoneFlag;
constexpr unsigned k_validating_flags = k_flags | rapidjson::kParseValidateEncodingFlag;

// Hands every event on to a `Handler` of read_json() in util/json_reader.h,
// each string and key as valid UTF-8.
// RapidJSON 1.1.0 checks that an escaped high surrogate has its low one, but
// decodes an escaped low surrogate that stands alone (`\udc00`) to that
// surrogate's three bytes, which are no UTF-8; they are handed on as three
// U+FFFD, as to_utf8_lossy() makes them.
template <typename Handler> class ValidStrings {
public:
  template <typename... Args> explicit ValidStrings(const Args &...args) : m_handler(args...) {}

  Handler &&take() && {
    return std::move(m_handler);
  }

  bool Null() {
    return m_handler.Null();
  }
  bool Bool(bool value) {
    return m_handler.Bool(value);
  }
  // Numbers come as text (kParseNumbersAsStringsFlag), never as these.
  bool Int(int) {
    return false;
  }
  bool Uint(unsigned) {
    return false;
  }
  bool Int64(std::int64_t) {
    return false;
  }
  bool Uint64(std::uint64_t) {
    return false;
  }
  bool Double(double) {
    return false;
  }
  bool RawNumber(const char *text, rapidjson::SizeType size, bool copy) {
    return m_handler.RawNumber(text, JsonSize{size}, copy);
  }
  bool String(const char *text, rapidjson::SizeType size, bool copy) {
    const std::string_view valid = repaired(text, size);
    return m_handler.String(valid.data(), valid.size(), copy);
  }
  bool Key(const char *text, rapidjson::SizeType size, bool copy) {
    const std::string_view valid = repaired(text, size);
    return m_handler.Key(valid.data(), valid.size(), copy);
  }
  bool StartObject() {
    return m_handler.StartObject();
  }
  bool EndObject(rapidjson::SizeType members) {
    return m_handler.EndObject(JsonSize{members});
  }
  bool StartArray() {
    return m_handler.StartArray();
  }
  bool EndArray(rapidjson::SizeType elements) {
    return m_handler.EndArray(JsonSize{elements});
  }

private:
  std::string_view repaired(const char *text, rapidjson::SizeType size) {
    const std::string_view decoded(text, size);
    // A surrogate's three bytes begin with 0xED; most strings have none.
    if (decoded.find('\xED') == std::string_view::npos || is_valid_utf8(decoded)) {
      return decoded;
    }
    m_repaired = to_utf8_lossy(decoded);
    return m_repaired;
  }

  Handler m_handler;
  std::string m_repaired;
};

// One reading of `text`: the handler, RapidJSON's verdict, and where
// reading stopped.
template <typename Handler> struct Reading {
  Handler handler;
  rapidjson::ParseResult result;
  std::size_t end;
};

template <typename Handler, typename... Args>
Reading<Handler> read_once(std::string_view text, bool valid_utf8, const Args &...args) {
  ValidStrings<Handler> strings(args...);
  rapidjson::MemoryStream stream(text.data(), text.size());
  rapidjson::Reader reader;
  // Validating the whole text in one pass is much faster than RapidJSON's
  // validation string by string; only a text with an invalid sequence needs
  // the latter, which finds the fault.
  const rapidjson::ParseResult result = valid_utf8
                                            ? reader.Parse<k_flags>(stream, strings)
                                            : reader.Parse<k_validating_flags>(stream, strings);
  return {std::move(strings).take(), result, stream.Tell()};
}

// RapidJSON 1.1.0 converts every number while it reads it, even when
// kParseNumbersAsStringsFlag hands numbers over as text, and refuses a valid
// document that holds a number beyond the range of a double
// (kParseErrorNumberTooBig). Such a document is read again with every number
// blanked to "0"; offsets stay as they were, so faults are still reported at
// their place in `text`; a number that breaks off is left as it stands, and
// refused where it breaks off even when it is too big (describe_fault()).
// This can go once the RapidJSON in use reads such numbers as text.
template <typename Handler, typename... Args>
Reading<Handler> read_numbers_blanked(std::string_view text, bool valid_utf8, const Args &...args) {
  return read_once<Handler>(with_numbers_blanked(text), valid_utf8, args...);
}

} // namespace json_detail

// Feeds the JSON document in `text` to a `Handler(args...)` (a handler of
// ordel::read_json()) and returns the handler. Strings and keys
// arrive decoded and as valid UTF-8, never more than 3/2 as long as they
// stand in `text` (the repair of an unpaired low surrogate, ValidStrings).
// Numbers arrive through RawNumber as they stand in `text`; in a document
// that holds a number beyond the range of a double, every number arrives as
// "0" instead (read_numbers_blanked). A fault gives its description.
template <typename Handler, typename... Args>
Result<Handler, std::string> read_json(std::string_view text, const Args &...args) {
  const bool valid_utf8 = is_valid_utf8(text);
  auto reading = json_detail::read_once<Handler>(text, valid_utf8, args...);
  if (reading.result.Code() == rapidjson::kParseErrorNumberTooBig) {
    reading = json_detail::read_numbers_blanked<Handler>(text, valid_utf8, args...);
  }
  if (reading.result.IsError()) {
    return json_detail::describe_fault(text, reading.result.Code(), reading.result.Offset());
  }
  if (std::string trailing = json_detail::describe_trailing(text, reading.end); !trailing.empty()) {
    return trailing;
  }
  return std::move(reading.handler);
}

// Whether RapidJSON refuses `text` for a number beyond the range of a
// double, so that read_json() hands on every number as "0".
bool has_too_big_number(std::string_view text);

// read_metadata() of checks/metadata.h through this reader.
TaskResult<Metadata> read_metadata(std::string_view json);

} // namespace ordel::reference
