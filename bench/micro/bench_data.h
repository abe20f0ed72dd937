// The generated inputs that some microbenchmarks read (made by
// bench/generate); a benchmark whose input is missing is skipped.
#pragma once

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

namespace ordel::bench {

// The bytes of the file at `path` under the data directory.
std::optional<std::string> data_file(const std::string &path);

// What `git ls-files --cached --others --exclude-standard` lists in the
// repository `repo` under the data directory.
std::optional<std::string> listing(const std::string &repo);

// Marks the benchmark as skipped for a missing input and says so.
void skip_missing(benchmark::State &state, const std::string &what);

} // namespace ordel::bench
