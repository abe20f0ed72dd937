/*
 * Runs a MetadataBuilder, sized by the text's length, over the JSON and moves the finished
 * Metadata out.
 */
#include "checks/metadata.h"

#include "checks/metadata_builder.h"
#include "util/json_reader.h"

namespace ordel {

TaskResult<Metadata> read_metadata(std::string_view json) {
  auto builder = read_json<MetadataBuilder>(json, json.size());
  if (!builder) {
    return TaskError{std::move(builder).error()};
  }
  return std::move(*builder).take();
}

} // namespace ordel
