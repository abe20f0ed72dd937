// Strict reading of one JSON document through RapidJSON's SAX reader:
// exactly one value, then only whitespace. Nothing recurses, so no nesting
// depth can overflow the stack. Only for ordel_core's own sources, which
// alone see the RapidJSON headers.
#pragma once

#include <rapidjson/error/error.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <string>
#include <string_view>

#include "util/result.h"
#include "util/utf8.h"

namespace ordel {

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
// they were. RapidJSON refuses numbers beyond the range of a double even when
// it hands numbers over as text; a document that it refused for that reason
// is read again in this form.
std::string with_numbers_blanked(std::string_view text);

} // namespace json_detail

// Feeds the JSON document in `text` to a `Handler(args...)` (a RapidJSON SAX
// handler that accepts every event) and returns the handler. Numbers arrive
// through RawNumber, unconverted; strings arrive decoded, valid UTF-8 (but
// see below), never longer than they stand in `text`. A fault gives its
// description. An escaped low surrogate without its high one passes and is
// handed over encoded on its own, which is no valid UTF-8.
template <typename Handler, typename... Args>
Result<Handler, std::string> read_json(std::string_view text, const Args &...args) {
  constexpr unsigned k_flags = rapidjson::kParseIterativeFlag |
                               rapidjson::kParseNumbersAsStringsFlag |
                               rapidjson::kParseStopWhenDoneFlag;
  constexpr unsigned k_validating_flags = k_flags | rapidjson::kParseValidateEncodingFlag;
  // Validating the whole text in one pass is much faster than RapidJSON's
  // validation string by string; only a text with an invalid sequence needs
  // the latter, which finds the fault.
  const bool valid_utf8 = is_valid_utf8(text);
  const auto parse = [&](Handler &handler, rapidjson::MemoryStream &stream) {
    rapidjson::Reader reader;
    return valid_utf8 ? reader.Parse<k_flags>(stream, handler)
                      : reader.Parse<k_validating_flags>(stream, handler);
  };
  Handler handler(args...);
  rapidjson::MemoryStream stream(text.data(), text.size());
  rapidjson::ParseResult result = parse(handler, stream);
  std::string blanked;
  std::string_view read = text;
  if (result.Code() == rapidjson::kParseErrorNumberTooBig) {
    blanked = json_detail::with_numbers_blanked(text);
    read = blanked;
    handler = Handler(args...);
    stream = rapidjson::MemoryStream(read.data(), read.size());
    result = parse(handler, stream);
  }
  if (result.IsError()) {
    return json_detail::describe_fault(text, result.Code(), result.Offset());
  }
  if (std::string trailing = json_detail::describe_trailing(read, stream.Tell());
      !trailing.empty()) {
    return trailing;
  }
  return handler;
}

} // namespace ordel
