// Building an icon file in memory from seven PNGs of the usual icon sizes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "release/icon_file.h"
#include "support/png.h"

namespace {

void build_icon(benchmark::State &state) {
  std::vector<std::string> pngs;
  std::size_t bytes = 0;
  for (const std::uint32_t side : {16, 24, 32, 48, 64, 128, 256}) {
    pngs.push_back(ordel::test::make_png(side));
    bytes += pngs.back().size();
  }
  for (auto _ : state) {
    auto file = ordel::build_icon(pngs);
    benchmark::DoNotOptimize(file);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

BENCHMARK(build_icon);

} // namespace
