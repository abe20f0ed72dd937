// The strict JSON reader: the events a handler gets (its faults are tested
// through the layer check, in layers_test.cpp).
#include "util/json_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ordel {
namespace {

// Every event as a line; `stop_at` names the event on which to stop.
class Recorder {
public:
  // Arguments given to read_json after the text arrive here. An empty `stop_at` means that reading
  // is not stopped.
  explicit Recorder(std::string stop_at = {}) : m_stop_at(std::move(stop_at)) {}

  // read_json returns the recorder itself on success, so the events are read from it afterwards.
  std::vector<std::string> events;

  bool Null() {
    return add("null");
  }
  bool Bool(bool value) {
    return add(value ? "true" : "false");
  }
  // The text is taken by pointer and size, so zero bytes inside it are kept. The `copy` flag
  // becomes part of the line and is compared with it; in the tests below it is set just for
  // strings that held an escape.
  bool RawNumber(const char *text, JsonSize size, bool copy) {
    return add("number " + std::string(text, size) + (copy ? " (copy)" : ""));
  }
  bool String(const char *text, JsonSize size, bool copy) {
    return add("string " + std::string(text, size) + (copy ? " (copy)" : ""));
  }
  bool Key(const char *text, JsonSize size, bool copy) {
    return add("key " + std::string(text, size) + (copy ? " (copy)" : ""));
  }
  bool StartObject() {
    return add("{");
  }
  bool EndObject(JsonSize members) {
    return add("} " + std::to_string(members));
  }
  bool StartArray() {
    return add("[");
  }
  bool EndArray(JsonSize elements) {
    return add("] " + std::to_string(elements));
  }

private:
  bool add(std::string event) {
    // Every text starts with the empty one, so an empty `m_stop_at` needs its own test or the
    // first event would stop the reading. The event that stops is still recorded. The match is by
    // prefix: `number 2` would stop on `number 25` too.
    const bool go_on = !event.starts_with(m_stop_at) || m_stop_at.empty();
    events.push_back(std::move(event));
    return go_on;
  }

  std::string m_stop_at;
};

std::vector<std::string> events_of(std::string_view json) {
  auto recorder = read_json<Recorder>(json);
  // This function returns a value, and ASSERT_TRUE works only in functions that return nothing. So
  // a failure is recorded here and an empty list goes back to the caller.
  EXPECT_TRUE(recorder) << json << "\n" << (recorder ? "" : recorder.error());
  return recorder ? recorder->events : std::vector<std::string>{};
}

TEST(JsonReader, HandsOnEveryEventWithNumbersAsTheyStand) {
  // The counts at the end events cover direct children only: the array has seven elements, the
  // empty array being the seventh, and the outer object has three members.
  EXPECT_EQ(
      events_of(" {\"a\" : [1, -0.5E+3,true,false,null,\"x\",[]],\n\"b\":{},\"c\":{\"d\":0}} "),
      (std::vector<std::string>{"{",     "key a", "[",     "number 1", "number -0.5E+3",
                                "true",  "false", "null",  "string x", "[",
                                "] 0",   "] 7",   "key b", "{",        "} 0",
                                "key c", "{",     "key d", "number 0", "} 1",
                                "} 3"}));
  // No number is converted, so none is too big.
  EXPECT_EQ(events_of("1e400"), (std::vector<std::string>{"number 1e400"}));
  EXPECT_EQ(
      events_of("[-123456789012345678901234567890.5e-99999]"),
      (std::vector<std::string>{"[", "number -123456789012345678901234567890.5e-99999", "] 1"}));
}

TEST(JsonReader, DecodesStringsToValidUtf8) {
  struct Case {
    std::string json;
    std::string value;
  };
  const std::vector<Case> cases = {
      {R"("plain")", "plain"},
      {"\"caf\xC3\xA9 \xF0\x9F\x8E\xB5\"", "caf\xC3\xA9 \xF0\x9F\x8E\xB5"},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t (copy)"},
      {R"("\u0041\u00e9\u20AC")", "A\xC3\xA9\xE2\x82\xAC (copy)"},
      {R"("\ud83c\udfb5")", "\xF0\x9F\x8E\xB5 (copy)"},
      {R"("\u0000")", std::string("\0 (copy)", 8)},
      // A low surrogate without its high one: its three bytes, each as U+FFFD.
      {R"("a\udc00b")", "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
                        "b (copy)"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(events_of(c.json), std::vector<std::string>{"string " + c.value}) << c.json;
    // The same text is read again as a member name, since names reach the handler through another
    // method.
    EXPECT_EQ(events_of("{" + c.json + ":0}"),
              (std::vector<std::string>{"{", "key " + c.value, "number 0", "} 1"}))
        << c.json;
  }
}

TEST(JsonReader, AHandlerThatReturnsFalseStopsTheReading) {
  const auto stopped = read_json<Recorder>("[1, [2]]", std::string("number 2"));
  ASSERT_FALSE(stopped);
  // A stop by the handler is reported as a fault at the event that caused it: the 2 is the sixth
  // character of the text.
  EXPECT_EQ(stopped.error(), "invalid JSON at line 1 column 6");
}

} // namespace
} // namespace ordel
