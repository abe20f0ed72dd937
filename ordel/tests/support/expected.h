// Texts that several tests expect of ordel, stated once.
#pragma once

#include <string>

namespace ordel::test {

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
// blanks, in a workspace without the web app; with it, k_wasm_web_args.
inline const std::string k_wasm_args =
    "check --target wasm32-unknown-unknown -p velmora-time -p velmora-audio-io "
    "-p velmora-midi -p velmora-video -p velmora-dsp -p velmora-model -p velmora-mix "
    "-p velmora-engine -p velmora-playback -p velmora-automation -p velmora-ui-egui";
inline const std::string k_wasm_web_args = k_wasm_args + " -p velmora-web";

} // namespace ordel::test
