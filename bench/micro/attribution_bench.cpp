// Judging the listings of the generated repositories against their
// ATTRIBUTION.md: the index, its lookups, the whole matching, and the
// literal rule (a search of the whole text per path and per directory) on
// the same listing. The literal rule judges every `stride`-th line only, so
// compare the two by their rate of lines per second.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "bench_data.h"
#include "checks/attribution.h"
#include "reference/attribution_reference.h"
#include "util/lines.h"

namespace {

struct Repository {
  std::string listing;
  std::string attribution;
  std::vector<std::string_view> lines;
  std::vector<std::string_view> assets;
};

// The inputs of the repository, read once; null when missing.
const Repository *repository(benchmark::State &state, const std::string &name) {
  static std::map<std::string, std::optional<Repository>> loaded;
  auto [it, inserted] = loaded.try_emplace(name);
  if (inserted) {
    auto listing = ordel::bench::listing(name);
    auto attribution = ordel::bench::data_file(name + "/ATTRIBUTION.md");
    if (listing && attribution) {
      Repository &repo = it->second.emplace();
      repo.listing = std::move(*listing);
      repo.attribution = std::move(*attribution);
      ordel::for_each_line(repo.listing, [&](std::string_view line) {
        repo.lines.push_back(line);
        if (ordel::is_asset(line)) {
          repo.assets.push_back(line);
        }
      });
    }
  }
  if (!it->second) {
    ordel::bench::skip_missing(state, name);
    return nullptr;
  }
  return &*it->second;
}

void attribution_index(benchmark::State &state, const std::string &name) {
  const Repository *repo = repository(state, name);
  if (repo == nullptr) {
    return;
  }
  for (auto _ : state) {
    ordel::AttributionIndex index(repo->attribution);
    benchmark::DoNotOptimize(index);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * repo->attribution.size()));
}

void attribution_lookups(benchmark::State &state, const std::string &name) {
  const Repository *repo = repository(state, name);
  if (repo == nullptr) {
    return;
  }
  const ordel::AttributionIndex index(repo->attribution);
  for (auto _ : state) {
    std::size_t credited = 0;
    for (const std::string_view asset : repo->assets) {
      credited += ordel::has_attribution(asset, index) ? 1 : 0;
    }
    benchmark::DoNotOptimize(credited);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * repo->assets.size()));
}

// Lines per second: the index built, every line split off and judged.
void unattributed_assets(benchmark::State &state, const std::string &name) {
  const Repository *repo = repository(state, name);
  if (repo == nullptr) {
    return;
  }
  for (auto _ : state) {
    auto missing = ordel::unattributed_assets(repo->listing, repo->attribution);
    benchmark::DoNotOptimize(missing);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * repo->lines.size()));
}

// Lines per second by the literal rule (the reference), over a listing of
// every `stride`-th line.
void literal_rule(benchmark::State &state, const std::string &name, std::size_t stride) {
  const Repository *repo = repository(state, name);
  if (repo == nullptr) {
    return;
  }
  std::string sample;
  std::size_t sampled = 0;
  for (std::size_t i = 0; i < repo->lines.size(); i += stride) {
    sample += repo->lines[i];
    sample += '\n';
    ++sampled;
  }
  for (auto _ : state) {
    auto missing = ordel::reference::unattributed_assets(sample, repo->attribution);
    benchmark::DoNotOptimize(missing);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * sampled));
}

BENCHMARK_CAPTURE(attribution_index, repo_100k, "repo-100k")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(attribution_index, repo_1m, "repo-1m")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(attribution_lookups, repo_100k, "repo-100k")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(attribution_lookups, repo_1m, "repo-1m")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(unattributed_assets, repo_100k, "repo-100k")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(unattributed_assets, repo_1m, "repo-1m")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(literal_rule, repo_100k, "repo-100k", 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(literal_rule, repo_1m, "repo-1m", 10)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
