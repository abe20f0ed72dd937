// ordel's JSON reader against the RapidJSON reading that it replaced (the
// reference in ordel/tests/reference/), differential: on every input both
// accept or both refuse it, refuse it with the same description, feed a
// handler the same events, and give the layer check the same metadata, so
// that `layers` reports the same whatever the input (but for the one fault
// of the old reading, below).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "checks/layers.h"
#include "checks/metadata.h"
#include "reference/json_reader_reference.h"
#include "util/json_reader.h"

namespace ordel::fuzz {
namespace {

// Every event as text. Where the reference reads a document with a number
// beyond the range of a double, it hands on every number as "0", so numbers
// are then recorded without their text.
class Recorder {
public:
  explicit Recorder(bool numbers_blanked) : m_numbers_blanked(numbers_blanked) {}

  const std::string &events() const {
    return m_events;
  }

  bool Null() {
    m_events += "null;";
    return true;
  }
  bool Bool(bool value) {
    m_events += value ? "true;" : "false;";
    return true;
  }
  bool RawNumber(const char *text, JsonSize size, bool) {
    return add("number", m_numbers_blanked ? std::string_view() : std::string_view(text, size));
  }
  bool String(const char *text, JsonSize size, bool) {
    return add("string", std::string_view(text, size));
  }
  bool Key(const char *text, JsonSize size, bool) {
    return add("key", std::string_view(text, size));
  }
  bool StartObject() {
    m_events += "{;";
    return true;
  }
  bool EndObject(JsonSize members) {
    return add("}", std::to_string(members));
  }
  bool StartArray() {
    m_events += "[;";
    return true;
  }
  bool EndArray(JsonSize elements) {
    return add("]", std::to_string(elements));
  }

private:
  bool add(std::string_view event, std::string_view text) {
    m_events += event;
    m_events += ' ';
    m_events += std::to_string(text.size());
    m_events += ':';
    m_events += text;
    m_events += ';';
    return true;
  }

  bool m_numbers_blanked;
  std::string m_events;
};

bool same_metadata(const Metadata &ours, const Metadata &theirs) {
  if (ours.packages().size() != theirs.packages().size()) {
    return false;
  }
  for (std::size_t i = 0; i < ours.packages().size(); ++i) {
    const MetadataPackage &package = ours.packages()[i];
    const MetadataPackage &other = theirs.packages()[i];
    const auto dependencies = ours.dependencies(package);
    const auto other_dependencies = theirs.dependencies(other);
    if (package.name != other.name || dependencies.size() != other_dependencies.size()) {
      return false;
    }
    for (std::size_t j = 0; j < dependencies.size(); ++j) {
      if (dependencies[j].name != other_dependencies[j].name ||
          dependencies[j].dev != other_dependencies[j].dev) {
        return false;
      }
    }
  }
  return true;
}

} // namespace
} // namespace ordel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace ordel;
  using fuzz::require;
  const std::string_view json(reinterpret_cast<const char *>(data), size);

  // The reference reads a document with a number beyond the range of a
  // double as the document with every number blanked to "0" and spaces, but
  // then looks for trailing characters in the original: a document that is
  // such a number alone, `1e400`, it refused as "trailing characters" after
  // the first digit. So it is given the blanked document itself, on which
  // its reading is otherwise the same.
  const bool blanked = reference::has_too_big_number(json);
  const std::string blanked_json =
      blanked ? reference::json_detail::with_numbers_blanked(json) : std::string();
  const std::string_view reference_json = blanked ? std::string_view(blanked_json) : json;
  const auto ours = read_json<fuzz::Recorder>(json, blanked);
  const auto theirs = reference::read_json<fuzz::Recorder>(reference_json, blanked);
  require(ours.ok() == theirs.ok(), "both readers take the same documents");
  if (ours) {
    require(ours->events() == theirs->events(), "both readers give the same events");
  } else {
    require(ours.error() == theirs.error(), "both readers describe a fault alike");
  }

  const auto metadata = read_metadata(json);
  const auto reference_metadata = reference::read_metadata(reference_json);
  require(metadata.ok() == reference_metadata.ok(), "both readings of the metadata succeed alike");
  if (metadata) {
    require(fuzz::same_metadata(*metadata, *reference_metadata), "the layer check reads the same");
  } else {
    require(metadata.error().message == reference_metadata.error().message,
            "the layer check fails alike");
    const auto violations = layer_violations(json);
    require(!violations && violations.error().message == metadata.error().message,
            "the layer check reports the reader's fault");
  }
  return 0;
}
