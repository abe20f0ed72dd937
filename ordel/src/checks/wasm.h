// The browser-target build check: `ordel wasm`.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "task_error.h"

namespace ordel {

// The LAYERS packages that are not built for the browser, by short name:
// the plug-in hosts load native plug-in libraries, which a browser cannot.
inline constexpr auto k_native_only =
    std::to_array<std::string_view>({"clap-host", "vst3-host", "au-host"});

// The packages built for the browser by their full names: every LAYERS
// package but k_native_only, in the table's order.
const std::vector<std::string> &browser_packages();

// The cargo arguments: check for the browser target over
// browser_packages(), plus velmora-web when `with_web_app`.
std::vector<std::string_view> wasm_args(bool with_web_app);

// Runs `cargo check --target wasm32-unknown-unknown` over the browser
// packages in the workspace `root`, adding velmora-web when
// apps/velmora-web/Cargo.toml exists there.
TaskResult<> wasm(const std::string &root);

} // namespace ordel
