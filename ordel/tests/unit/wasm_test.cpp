/*
 * Checks the cargo arguments for the wasm32 target, with and without the web package at the end.
 */
#include "checks/wasm.h"

#include <gtest/gtest.h>

#include "util/join.h"

namespace ordel {
namespace {

const std::string k_base =
    "check --target wasm32-unknown-unknown -p velmora-time -p velmora-audio-io "
    "-p velmora-midi -p velmora-video -p velmora-dsp -p velmora-model -p velmora-mix "
    "-p velmora-engine -p velmora-playback -p velmora-automation -p velmora-ui-egui";

TEST(Wasm, ChecksTheBrowserPackagesInOrder) {
  // Three leading arguments and eleven -p pairs make 25. The joined text alone would not show a
  // pair passed as one argument.
  EXPECT_EQ(wasm_args(false).size(), 25u);
  EXPECT_EQ(join(wasm_args(false), " "), k_base);
  EXPECT_EQ(wasm_args(true).size(), 27u);
  EXPECT_EQ(join(wasm_args(true), " "), k_base + " -p velmora-web");
}

} // namespace
} // namespace ordel
