// Texts that several tests expect of ordel, stated once.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "checks/layer_table.h"
#include "checks/wasm.h"

namespace ordel::test {

// How ordel words a child that did not exit with 0, by the rule of
// exit_failed() in child_failure.h: the command as it ran, then that rule's
// ending.
inline std::string child_failed(std::string_view command, std::string_view complaint = {}) {
  std::string message(command);
  message += " failed";
  if (!complaint.empty()) {
    message += ": ";
    message += complaint;
  }
  return message;
}

// The same as ordel's error line: "ordel: {message}" and a line feed.
inline std::string child_failed_line(std::string_view command, std::string_view complaint = {}) {
  return "ordel: " + child_failed(command, complaint) + "\n";
}

// What `ordel ci` ends its standard output with when every step passes:
// the checks' own lines, then the report.
inline const std::string k_ci_passed = "assets: ok\n"
                                       "layers: ok\n"
                                       "ok    fmt\n"
                                       "ok    clippy\n"
                                       "ok    test\n"
                                       "ok    assets\n"
                                       "ok    layers\n"
                                       "ok    wasm\n";

// The usage line of ordel, with its line feed.
inline const std::string k_usage =
    "ordel: usage: cargo ordel <ci|layers|assets|parity|wasm|version>\n";

// The arguments of the cargo check that `ordel wasm` runs, joined by
// blanks, in a workspace without the web app (every LAYERS package that is
// not native-only); with it, k_wasm_web_args.
inline const std::string k_wasm_args = [] {
  std::string args = "check --target wasm32-unknown-unknown";
  for (const LayerRow &row : LAYERS) {
    if (std::find(k_native_only.begin(), k_native_only.end(), row.short_name) ==
        k_native_only.end()) {
      args += " -p velmora-";
      args += row.short_name;
    }
  }
  return args;
}();
inline const std::string k_wasm_web_args = k_wasm_args + " -p velmora-web";

} // namespace ordel::test
