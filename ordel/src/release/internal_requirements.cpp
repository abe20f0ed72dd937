/*
 * Finds the dependency entries of a manifest that point at given package directories, and works
 * out the text edits that move their version requirements. internal_requirements() makes the list
 * that requirement_edits(), bridgings() and all_accept() take, and apply_edits() splices edits
 * into the text. The list holds views and pointers into the TOML values, and a Bridging points
 * into the list, so each must outlive what was made from it. Edits copy their offsets from those
 * values and fit only the text these describe.
 */
#include "release/internal_requirements.h"

#include <algorithm>
#include <map>
#include <optional>

#include "release/version_requirement.h"

namespace ordel {

namespace {

bool is_dependency_table(std::string_view name) {
  return name == "dependencies" || name == "dev-dependencies" || name == "build-dependencies" ||
         name == "dev_dependencies" || name == "build_dependencies";
}

// How many leading parts of `key` name a dependency entry: 2 for
// dependencies.NAME, 3 for workspace.dependencies.NAME, 4 for
// target.CFG.dependencies.NAME; 0 for any other key.
std::size_t entry_length(const std::vector<std::string> &key) {
  // The field name follows the counted parts: target.CFG.dependencies.NAME.version has five parts
  // and gives 4. Under `workspace` only the plain `dependencies` table counts.
  if (key.size() >= 2 && is_dependency_table(key[0])) {
    return 2;
  }
  if (key.size() >= 3 && key[0] == "workspace" && key[1] == "dependencies") {
    return 3;
  }
  if (key.size() >= 4 && key[0] == "target" && is_dependency_table(key[2])) {
    return 4;
  }
  return 0;
}

// What an entry says about itself, gathered over its inline table,
// sub-table or dotted keys.
struct Entry {
  std::string_view name;
  // Both pointers lead into the caller's values and stay null until a string value of that field
  // turns up.
  const TomlValue *path = nullptr;
  const TomlValue *version = nullptr;
  bool workspace = false;
};

void sort_edits(std::vector<TextEdit> &edits) {
  std::sort(edits.begin(), edits.end(),
            [](const TextEdit &a, const TextEdit &b) { return a.begin < b.begin; });
}

} // namespace

bool takes_workspace_version(std::span<const TomlValue> values) {
  return std::any_of(values.begin(), values.end(), [](const TomlValue &value) {
    return value.kind == TomlValue::Kind::boolean && value.text == "true" &&
           value.key.size() == 3 && value.key[0] == "package" && value.key[1] == "version" &&
           value.key[2] == "workspace";
  });
}

std::vector<InternalRequirement> internal_requirements(std::string_view manifest_dir,
                                                       std::span<const TomlValue> values,
                                                       const StringViewSet &package_dirs,
                                                       sys::PathStyle style) {
  // The entries by their key, in the order in which they first appear.
  std::map<std::span<const std::string>, std::size_t,
           decltype([](std::span<const std::string> a, std::span<const std::string> b) {
             return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
           })>
      index;
  std::vector<Entry> entries;
  for (const TomlValue &value : values) {
    const std::size_t length = entry_length(value.key);
    // Only direct fields of an entry pass. The short form dependencies.NAME = "1.2" has two parts,
    // not three, and is skipped, as it can carry no path.
    if (length == 0 || value.key.size() != length + 1) {
      continue;
    }
    const std::span<const std::string> name(value.key.data(), length);
    // entries.size() is the position that a new entry is about to get; for a known key
    // try_emplace() keeps the earlier position, so fields that stand apart still meet in one
    // Entry.
    const auto [at, added] = index.try_emplace(name, entries.size());
    if (added) {
      entries.push_back({value.key[length - 1]});
    }
    Entry &entry = entries[at->second];
    const std::string &field = value.key[length];
    if (field == "path" && value.kind == TomlValue::Kind::string) {
      entry.path = &value;
    } else if (field == "version" && value.kind == TomlValue::Kind::string) {
      entry.version = &value;
    } else if (field == "workspace" && value.kind == TomlValue::Kind::boolean) {
      entry.workspace = value.text == "true";
    }
  }
  std::vector<InternalRequirement> found;
  for (const Entry &entry : entries) {
    // Tested only after all values are read, since the fields of an entry may come in any order.
    if (entry.path != nullptr && entry.version != nullptr && !entry.workspace &&
        package_dirs.contains(sys::resolve_lexically(style, manifest_dir, entry.path->text))) {
      // A version that does not parse is listed too: requirement_edits() then refuses it, and
      // bridgings() replaces it.
      found.push_back({entry.name, entry.version, Requirement::parse(entry.version->text)});
    }
  }
  return found;
}

TaskResult<std::vector<TextEdit>>
requirement_edits(std::string_view manifest_path, std::span<const InternalRequirement> requirements,
                  const Version &version) {
  std::vector<TextEdit> edits;
  for (const InternalRequirement &requirement : requirements) {
    const TomlValue &value = *requirement.version;
    // A requirement that could not be read is treated as one that refuses to follow.
    FollowedRequirement followed = requirement.requirement
                                       ? requirement.requirement->follow(version)
                                       : FollowedRequirement{Following::refuse, {}};
    if (followed.how == Following::refuse) {
      return TaskError{std::string(manifest_path) + ": the requirement `" + value.text + "` of `" +
                       std::string(requirement.name) + "` cannot follow the version " +
                       version.text()};
    }
    // Any other outcome leaves the text as it stands and adds no edit.
    if (followed.how == Following::rewrite) {
      edits.push_back({value.begin, value.end, std::move(followed.text)});
    }
  }
  // Entries stand in the order of their first fields, which need not be that of their versions:
  // with a.path, b.version, b.path, a.version, entry a comes first but its version last.
  // apply_edits() needs them by offset.
  sort_edits(edits);
  return edits;
}

std::vector<Bridging> bridgings(std::span<const InternalRequirement> requirements,
                                const Version &from, const Version &to) {
  std::vector<Bridging> found;
  for (const InternalRequirement &requirement : requirements) {
    const TomlValue &value = *requirement.version;
    // Accepting just one of the two versions is not enough; such a requirement is replaced as
    // well.
    if (!requirement.requirement || !requirement.requirement->matches(from) ||
        !requirement.requirement->matches(to)) {
      found.push_back({&requirement, {value.begin, value.end, bridging_requirement(from, to)}});
    }
  }
  std::sort(found.begin(), found.end(),
            [](const Bridging &a, const Bridging &b) { return a.edit.begin < b.edit.begin; });
  return found;
}

bool all_accept(std::span<const InternalRequirement> requirements, const Version &version) {
  return std::all_of(requirements.begin(), requirements.end(),
                     [&version](const InternalRequirement &requirement) {
                       // An unreadable requirement counts as not accepting; with no requirements
                       // at all the result is true.
                       return requirement.requirement && requirement.requirement->matches(version);
                     });
}

std::string apply_edits(std::string_view text, std::span<const TextEdit> edits) {
  std::string result;
  // The 8 bytes per edit are only room for growth; a longer result still fits, at the cost of
  // another allocation.
  result.reserve(text.size() + edits.size() * 8);
  std::size_t at = 0;
  for (const TextEdit &edit : edits) {
    // Offsets refer to the original text, so earlier edits never shift later ones. An edit {5, 8,
    // "1.30"} copies up to 5, adds the new text and goes on from 8. Were an edit to begin before
    // `at`, the unsigned difference would wrap and copy the whole rest.
    result += text.substr(at, edit.begin - at);
    result += edit.text;
    at = edit.end;
  }
  result += text.substr(at);
  return result;
}

} // namespace ordel
