// The browser-target build check: `ordel wasm`.
#pragma once

#include <string>
#include <vector>

#include "task_error.h"

namespace ordel {

// The cargo arguments: check for the browser target over the fixed package
// list, plus velmora-web when `with_web_app`.
std::vector<std::string_view> wasm_args(bool with_web_app);

// Runs `cargo check --target wasm32-unknown-unknown` over the browser
// packages in the workspace `root`, adding velmora-web when
// apps/velmora-web/Cargo.toml exists there.
TaskResult<> wasm(const std::string &root);

} // namespace ordel
