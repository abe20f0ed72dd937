/*
 * Judges package dependencies against the layer table and words each breach as a line of text.
 * layers() passes layer_violations() to the metadata reader as the function that judges the
 * document. That function parses it and lets add_violations_of() append to one shared list,
 * package by package. An empty list means success; otherwise the joined lines become the task's
 * error.
 */
#include "checks/layers.h"

#include <initializer_list>

#include "cargo.h"
#include "checks/layer_table.h"
#include "checks/metadata.h"
#include "sys/console.h"
#include "util/join.h"

namespace ordel {

namespace {

// "(L{layer})".
std::string layer_text(std::uint8_t layer) {
  // std::to_string takes the layer as a number, so 6 gives "(L6)"; appending the std::uint8_t
  // itself would add a character.
  return "(L" + std::to_string(layer) + ")";
}

// Appends one violation, the concatenation of `parts`.
void add_violation(std::vector<std::string> &lines, std::initializer_list<std::string_view> parts) {
  // The parts are views, some into temporary strings from layer_text() that live only until the
  // call ends, so the line has to be an owned copy.
  std::string line;
  for (const std::string_view part : parts) {
    line += part;
  }
  lines.push_back(std::move(line));
}

// Appends the violations of one package's dependencies.
void add_violations_of(const Metadata &metadata, const MetadataPackage &package,
                       std::vector<std::string> &lines) {
  const std::string_view name = package.name;
  if (is_exempt(name)) {
    return;
  }
  const std::string_view short_name = package_short_name(name);
  const std::optional<std::uint8_t> layer = layer_of(short_name);
  // Without a layer there is nothing to compare with, so an unregistered package gets this one
  // line and its dependencies are not examined.
  if (!layer) {
    add_violation(lines, {name, ": not registered in ordel LAYERS"});
    return;
  }
  const bool standalone = is_standalone(short_name);
  for (const MetadataDependency &dependency : metadata.dependencies(package)) {
    if (dependency.dev) {
      continue;
    }
    if (is_ui_crate(dependency.name) && *layer < UI_LAYER) {
      add_violation(lines,
                    {name, " ", layer_text(*layer), " depends on UI crate ", dependency.name});
    }
    const std::optional<std::string_view> dependency_short = dependency_short_name(dependency.name);
    if (!dependency_short) {
      continue;
    }
    // No `continue` follows, so one dependency can give two lines: "dsp" (layer 1) depending on
    // "velmora-mix" (layer 3) is reported here and again as upward.
    if (standalone) {
      add_violation(lines, {name, " is standalone but depends on ", dependency.name});
    }
    const std::optional<std::uint8_t> dependency_layer = layer_of(*dependency_short);
    // Equal layers pass, so "engine" and "playback", both 4, may depend on each other's layer. A
    // dependency without a row passes too.
    if (dependency_layer && *dependency_layer > *layer) {
      add_violation(lines, {name, " ", layer_text(*layer), " depends upward on ", dependency.name,
                            " ", layer_text(*dependency_layer)});
    }
  }
}

} // namespace

TaskResult<std::vector<std::string>> layer_violations(std::string_view metadata_json) {
  auto metadata = read_metadata(metadata_json);
  if (!metadata) {
    return std::move(metadata).error();
  }
  std::vector<std::string> lines;
  for (const MetadataPackage &package : metadata->packages()) {
    add_violations_of(*metadata, package, lines);
  }
  return lines;
}

TaskResult<> layers(const std::string &root) {
  // The cargo on the search path, not CARGO (docs/commands.md, `layers`):
  // the check judges the workspace as the cargo that a developer types sees
  // it, and format 1 of the document is the same from every cargo.
  auto violations = read_cargo_metadata("cargo", root, layer_violations);
  if (!violations) {
    return std::move(violations).error();
  }
  if (!violations->empty()) {
    return TaskError{join(*violations, "\n")};
  }
  sys::print(sys::Stream::out, "layers: ok\n");
  return {};
}

} // namespace ordel
