// ReplaceAll must stay linear in the text's length: the time per byte at 4 KB, 1 MB and 16 MB
// should agree within a factor of two. Run: bench_replace_all --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <string>

#include "servercfg/config_file.h"

namespace {

// A configuration-like text: setting lines, some of which hold the text searched for.
std::string MakeText(std::size_t bytes) {
  const std::string lines[] = {"time_limit       = 30\r\n", "max_kills        = 100\r\n",
                               "game_name        = \"Marsh Server\"\r\n",
                               "// a comment line of the game's own\r\n"};
  std::string text;
  text.reserve(bytes + 64);
  for (std::size_t i = 0; text.size() < bytes; ++i) text += lines[i % 4];
  text.resize(bytes);
  return text;
}

void BM_ReplaceAll(benchmark::State& state) {
  const std::string text = MakeText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::string result = vosk::servercfg::ReplaceAll(
        text, "TIME_LIMIT       = 30", "time_limit       = 45", vosk::RequireCodec(1252));
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
  state.counters["ns_per_byte"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReplaceAll)->Arg(4 << 10)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
