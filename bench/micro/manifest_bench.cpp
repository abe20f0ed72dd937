// The version line operations on a small root manifest (the sample
// workspace's shape) and on one that lists 2,000 members before its
// [workspace.package] table.
#include <benchmark/benchmark.h>

#include <string>

#include "release/manifest_version.h"

namespace {

// Members are numbered from 0, so 17 gives crates/part-0 to crates/part-16.
std::string manifest(int members) {
  std::string text = "# The velmora workspace.\n[workspace]\nresolver = \"2\"\nmembers = [\n";
  for (int i = 0; i < members; ++i) {
    text += "    \"crates/part-" + std::to_string(i) + "\",\n";
  }
  text += "]\n\n[workspace.package]\nversion = \"0.3.0\"\nedition = \"2021\"\n"
          "rust-version = \"1.63\"\npublish = false\n\n[profile.dev]\ndebug = false\n";
  return text;
}

// The text is built once, before the timed loop, so only `operation` and the disposal of its
// result are measured. Benchmarks that use this must be registered with an Arg, which
// state.range(0) reads as the member count.
template <typename Operation> void run(benchmark::State &state, Operation operation) {
  const std::string text = manifest(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto result = operation(text);
    benchmark::DoNotOptimize(result);
  }
  // The rate counts the whole text for each iteration, however much of it the operation reads.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void find_version_line(benchmark::State &state) {
  run(state, [](const std::string &text) { return ordel::find_version_line(text); });
}

void current_version(benchmark::State &state) {
  run(state, [](const std::string &text) { return ordel::current_version(text); });
}

void set_version(benchmark::State &state) {
  // The new version has ten characters against the five of 0.3.0, so the two differ in length too.
  run(state, [](const std::string &text) { return ordel::set_version(text, "0.4.0-rc.1"); });
}

BENCHMARK(find_version_line)->Arg(17)->Arg(2000);
BENCHMARK(current_version)->Arg(17)->Arg(2000);
BENCHMARK(set_version)->Arg(17)->Arg(2000);

} // namespace
