#include "checks/wasm.h"

#include <array>

#include "runner.h"
#include "sys/file.h"
#include "sys/path.h"

namespace ordel {

namespace {

constexpr auto k_browser_packages = std::to_array<std::string_view>({
    "velmora-time",
    "velmora-audio-io",
    "velmora-midi",
    "velmora-video",
    "velmora-dsp",
    "velmora-model",
    "velmora-mix",
    "velmora-engine",
    "velmora-playback",
    "velmora-automation",
    "velmora-ui-egui",
});

} // namespace

std::vector<std::string_view> wasm_args(bool with_web_app) {
  std::vector<std::string_view> args{"check", "--target", "wasm32-unknown-unknown"};
  for (const std::string_view package : k_browser_packages) {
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
  const bool with_web_app = sys::path_exists(sys::join_path(root, "apps/velmora-web/Cargo.toml"));
  return run_cargo(root, wasm_args(with_web_app));
}

} // namespace ordel
