// What the layer check reads of `cargo metadata --format-version 1
// --no-deps`: the packages, their names and their dependencies.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "task_error.h"
#include "util/owner.h"

namespace ordel {

struct MetadataDependency {
  // Empty when missing or not a string.
  std::string_view name;
  // True when "kind" is exactly "dev".
  bool dev = false;
};

struct MetadataPackage {
  // Empty when missing or not a string.
  std::string_view name;
  std::size_t first_dependency = 0;
  std::size_t dependency_count = 0;
};

// The packages in document order, each with its dependencies in document
// order. The names are views into storage that the object owns.
class Metadata {
public:
  std::span<const MetadataPackage> packages() const {
    return m_packages;
  }
  std::span<const MetadataDependency> dependencies(const MetadataPackage &package) const {
    return std::span(m_dependencies).subspan(package.first_dependency, package.dependency_count);
  }

private:
  friend class MetadataBuilder;

  // Every name, back to back; never reallocated, so the views stay valid.
  Owner<char[]> m_names;
  std::vector<MetadataPackage> m_packages;
  std::vector<MetadataDependency> m_dependencies;
};

// Reads the metadata document leniently: a missing or mistyped member takes
// its default, a later duplicate member replaces an earlier one, and member
// order does not matter. Fails with "{fault} at line {} column {}" when
// `json` is not exactly one JSON document.
TaskResult<Metadata> read_metadata(std::string_view json);

} // namespace ordel
