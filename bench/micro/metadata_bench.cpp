// Reading the ~100 MB metadata document, and reading it and judging every
// dependency against the layer table; beside them, the same reading through
// RapidJSON, the reference that ordel's reader replaced.
#include <benchmark/benchmark.h>

#include "bench_data.h"
#include "checks/layers.h"
#include "checks/metadata.h"
#include "reference/json_reader_reference.h"

namespace {

template <typename Operation> void run(benchmark::State &state, Operation operation) {
  static const std::optional<std::string> document =
      ordel::bench::data_file("doc-100mb/metadata.json");
  if (!document) {
    ordel::bench::skip_missing(state, "doc-100mb/metadata.json");
    return;
  }
  for (auto _ : state) {
    auto result = operation(*document);
    if (!result) {
      state.SkipWithError("the document does not read");
      return;
    }
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document->size()));
}

void read_metadata(benchmark::State &state) {
  run(state, [](const std::string &json) { return ordel::read_metadata(json); });
}

void read_metadata_rapidjson(benchmark::State &state) {
  run(state, [](const std::string &json) { return ordel::reference::read_metadata(json); });
}

void layer_violations(benchmark::State &state) {
  run(state, [](const std::string &json) { return ordel::layer_violations(json); });
}

BENCHMARK(read_metadata)->Unit(benchmark::kMillisecond);
BENCHMARK(read_metadata_rapidjson)->Unit(benchmark::kMillisecond);
BENCHMARK(layer_violations)->Unit(benchmark::kMillisecond);

} // namespace
