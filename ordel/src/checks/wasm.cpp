/*
 * Derives the cargo arguments of the browser build from the layer table, so a new row in LAYERS is
 * built too unless k_native_only lists it.
 */
#include "checks/wasm.h"

#include <algorithm>

#include "cargo.h"
#include "checks/layer_table.h"
#include "sys/file.h"
#include "sys/path.h"

namespace ordel {

const std::vector<std::string> &browser_packages() {
  // Built once, on the first call, and kept until the program ends. wasm_args() returns views into
  // these strings, so they must not be temporaries.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> full_names;
    for (const LayerRow &row : LAYERS) {
      if (std::find(k_native_only.begin(), k_native_only.end(), row.short_name) ==
          k_native_only.end()) {
        full_names.push_back(std::string(PACKAGE_PREFIX) + std::string(row.short_name));
      }
    }
    return full_names;
  }();
  return names;
}

std::vector<std::string_view> wasm_args(bool with_web_app) {
  std::vector<std::string_view> args{"check", "--target", "wasm32-unknown-unknown"};
  for (const std::string &package : browser_packages()) {
    args.emplace_back("-p");
    args.emplace_back(package);
  }
  if (with_web_app) {
    args.emplace_back("-p");
    args.emplace_back("velmora-web");
  }
  return args;
}

TaskResult<> wasm(const std::string &root) {
  // The web app has no row in LAYERS, so it is added separately, and only where its manifest
  // exists.
  const bool with_web_app = sys::path_exists(sys::join_path(root, "apps/velmora-web/Cargo.toml"));
  return run_cargo(root, wasm_args(with_web_app));
}

} // namespace ordel
