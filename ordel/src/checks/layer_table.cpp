/*
 * Answers questions about package names by searching the header's constant tables from the front,
 * comparing whole names exactly.
 */
#include "checks/layer_table.h"

#include <algorithm>

namespace ordel {

namespace {

template <std::size_t N>
bool contains(const std::array<std::string_view, N> &names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

std::string_view package_short_name(std::string_view name) {
  // Repeats until no prefix is left: "velmora-velmora-mix" gives "mix", while
  // dependency_short_name() removes one prefix and gives "velmora-mix", which has no row in
  // LAYERS.
  while (name.starts_with(PACKAGE_PREFIX)) {
    name.remove_prefix(PACKAGE_PREFIX.size());
  }
  return name;
}

std::optional<std::string_view> dependency_short_name(std::string_view name) {
  if (!name.starts_with(PACKAGE_PREFIX)) {
    return std::nullopt;
  }
  return name.substr(PACKAGE_PREFIX.size());
}

std::optional<std::uint8_t> layer_of(std::string_view short_name) {
  for (const LayerRow &row : LAYERS) {
    if (row.short_name == short_name) {
      return row.layer;
    }
  }
  return std::nullopt;
}

bool is_exempt(std::string_view name) {
  return contains(EXEMPT_PACKAGES, name);
}

bool is_standalone(std::string_view short_name) {
  return contains(STANDALONE, short_name);
}

bool is_ui_crate(std::string_view name) {
  return contains(UI_CRATES, name);
}

} // namespace ordel
