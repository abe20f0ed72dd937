// The handler that reads the metadata document's events into a Metadata,
// for read_metadata() and for the tests' reference reader.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "checks/metadata.h"
#include "util/json_reader.h"
#include "util/owner.h"

namespace ordel {

// Collects the members that the layer check reads, as a flat state machine:
// the packages array, its package objects, their dependencies arrays and the
// dependency objects sit at fixed places in the document, so the place being
// read and a depth count for ignored values are all the state there is.
class MetadataBuilder {
public:
  // The names take at most 3/2 of the text's bytes: read_json() never hands
  // over a string longer than that part of the text in which it stands.
  explicit MetadataBuilder(std::size_t text_size)
      : m_names_capacity(text_size + text_size / 2), m_names(new char[m_names_capacity]) {}

  Metadata take() && {
    Metadata metadata;
    metadata.m_names = std::move(m_names);
    metadata.m_packages = std::move(m_packages);
    metadata.m_dependencies = std::move(m_dependencies);
    return metadata;
  }

  bool Null() {
    return scalar();
  }

  bool Bool(bool) {
    return scalar();
  }

  bool RawNumber(const char *, JsonSize, bool) {
    return scalar();
  }

  bool String(const char *text, JsonSize size, bool) {
    if (m_skip > 0) {
      return true;
    }
    if (m_place == Place::package && m_member == Member::name) {
      m_package.name = store(text, size);
    } else if (m_place == Place::dependency && m_member == Member::name) {
      m_dependency.name = store(text, size);
    } else if (m_place == Place::dependency && m_member == Member::kind) {
      m_dependency.dev = std::string_view(text, size) == "dev";
    } else {
      other_element();
    }
    return true;
  }

  bool Key(const char *text, JsonSize size, bool) {
    if (m_skip > 0) {
      return true;
    }
    const std::string_view key(text, size);
    m_member = Member::other;
    if (m_place == Place::root && key == "packages") {
      m_member = Member::packages;
      m_packages.clear();
      m_dependencies.clear();
      m_names_size = 0;
    } else if (m_place == Place::package && key == "name") {
      m_member = Member::name;
      m_package.name = {};
    } else if (m_place == Place::dependency && key == "name") {
      m_member = Member::name;
      m_dependency.name = {};
    } else if (m_place == Place::package && key == "dependencies") {
      m_member = Member::dependencies;
      m_dependencies.resize(m_package.first_dependency);
    } else if (m_place == Place::dependency && key == "kind") {
      m_member = Member::kind;
      m_dependency.dev = false;
    }
    return true;
  }

  bool StartObject() {
    if (m_skip > 0) {
      ++m_skip;
      return true;
    }
    switch (m_place) {
    case Place::top:
      m_place = Place::root;
      break;
    case Place::packages:
      m_place = Place::package;
      m_package = MetadataPackage{{}, m_dependencies.size(), 0};
      break;
    case Place::dependencies:
      m_place = Place::dependency;
      m_dependency = MetadataDependency{};
      break;
    default:
      m_skip = 1;
      break;
    }
    return true;
  }

  bool EndObject(JsonSize) {
    if (m_skip > 0) {
      --m_skip;
      return true;
    }
    switch (m_place) {
    case Place::package:
      m_package.dependency_count = m_dependencies.size() - m_package.first_dependency;
      m_packages.push_back(m_package);
      m_place = Place::packages;
      break;
    case Place::dependency:
      m_dependencies.push_back(m_dependency);
      m_place = Place::dependencies;
      break;
    default:
      m_place = Place::done;
      break;
    }
    return true;
  }

  bool StartArray() {
    if (m_skip > 0) {
      ++m_skip;
    } else if (m_place == Place::root && m_member == Member::packages) {
      m_place = Place::packages;
    } else if (m_place == Place::package && m_member == Member::dependencies) {
      m_place = Place::dependencies;
    } else {
      other_element();
      m_skip = 1;
    }
    return true;
  }

  bool EndArray(JsonSize) {
    if (m_skip > 0) {
      --m_skip;
    } else if (m_place == Place::packages) {
      m_place = Place::root;
    } else if (m_place == Place::dependencies) {
      m_place = Place::package;
    }
    return true;
  }

private:
  // The container being read (when no ignored value is being skipped).
  enum class Place : std::uint8_t { top, root, packages, package, dependencies, dependency, done };
  // The member whose value comes next, in an object.
  enum class Member : std::uint8_t { other, packages, name, dependencies, kind };

  // null, true, false or a number.
  bool scalar() {
    if (m_skip == 0) {
      other_element();
    }
    return true;
  }

  // A value that is not an object where an object is read: a package with
  // an empty name, or a normal dependency with an empty name.
  void other_element() {
    if (m_place == Place::packages) {
      m_packages.push_back(MetadataPackage{{}, m_dependencies.size(), 0});
    } else if (m_place == Place::dependencies) {
      m_dependencies.push_back(MetadataDependency{});
    }
  }

  std::string_view store(const char *text, std::size_t size) {
    if (size > m_names_capacity - m_names_size) {
      return {}; // cannot happen, see the constructor
    }
    char *at = m_names.get() + m_names_size;
    std::memcpy(at, text, size);
    m_names_size += size;
    return {at, size};
  }

  Place m_place = Place::top;
  Member m_member = Member::other;
  // Nesting depth inside a value that is not read.
  std::size_t m_skip = 0;
  MetadataPackage m_package;
  MetadataDependency m_dependency;
  std::size_t m_names_capacity;
  std::size_t m_names_size = 0;
  Owner<char[]> m_names;
  std::vector<MetadataPackage> m_packages;
  std::vector<MetadataDependency> m_dependencies;
};

} // namespace ordel
