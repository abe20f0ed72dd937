#include "release/workspace_members.h"

#include <cstddef>

#include "util/json_reader.h"

namespace ordel {

namespace {

// Collects the two members by their place: `workspace_root` in the root
// object, `manifest_path` in each object of its `packages` array. The
// nesting depth and the key last seen at the root and package levels are
// all the state there is.
class MembersBuilder {
public:
  WorkspaceMembers take() && {
    return std::move(m_members);
  }
  bool complete() const {
    return m_has_root && m_packages == m_members.manifests.size();
  }

  // null, true, false and numbers.
  static bool Null() {
    return true;
  }
  static bool Bool(bool) {
    return true;
  }
  static bool RawNumber(const char *, JsonSize, bool) {
    return true;
  }

  bool String(const char *text, JsonSize size, bool) {
    if (m_depth == 1 && m_root_key == Member::workspace_root) {
      m_members.root.assign(text, size);
      m_has_root = true;
    } else if (m_depth == 3 && m_in_packages && m_package_key == Member::manifest_path &&
               !m_package_has_path) {
      m_members.manifests.emplace_back(text, size);
      m_package_has_path = true;
    }
    return true;
  }

  bool Key(const char *text, JsonSize size, bool) {
    const std::string_view key(text, size);
    if (m_depth == 1) {
      m_root_key = key == "workspace_root" ? Member::workspace_root
                   : key == "packages"     ? Member::packages
                                           : Member::other;
    } else if (m_depth == 3 && m_in_packages) {
      m_package_key = key == "manifest_path" ? Member::manifest_path : Member::other;
    }
    return true;
  }

  bool StartObject() {
    ++m_depth;
    if (m_depth == 3 && m_in_packages) {
      ++m_packages;
      m_package_has_path = false;
      m_package_key = Member::other;
    }
    return true;
  }
  bool EndObject(JsonSize) {
    --m_depth;
    return true;
  }

  bool StartArray() {
    ++m_depth;
    if (m_depth == 2 && m_root_key == Member::packages) {
      m_in_packages = true;
    }
    return true;
  }
  bool EndArray(JsonSize) {
    if (m_depth == 2) {
      m_in_packages = false;
    }
    --m_depth;
    return true;
  }

private:
  enum class Member : unsigned char { other, workspace_root, packages, manifest_path };

  // Containers open around the next event; the root object is depth 1.
  std::size_t m_depth = 0;
  Member m_root_key = Member::other;
  Member m_package_key = Member::other;
  bool m_in_packages = false;
  bool m_has_root = false;
  bool m_package_has_path = false;
  // Package objects seen.
  std::size_t m_packages = 0;
  WorkspaceMembers m_members;
};

} // namespace

TaskResult<WorkspaceMembers> read_workspace_members(std::string_view json) {
  auto builder = read_json<MembersBuilder>(json);
  if (!builder) {
    return TaskError{std::move(builder).error()};
  }
  if (!builder->complete()) {
    return TaskError{"no workspace root and member manifests in cargo's metadata"};
  }
  return std::move(*builder).take();
}

} // namespace ordel
