// The one-walk read of the 22 settings and the one-pass save of vosk.cfg must stay linear in
// the file's size: the time per byte (ns_per_byte) at 1, 16 and 64 MB should agree within a
// factor of two. Run: bench_config_text --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <string>

#include "servercfg/server_settings.h"

namespace {

using vosk::servercfg::ServerSettingTable;
using vosk::servercfg::ServerState;
using vosk::servercfg::Setting;
using vosk::servercfg::ShownSettings;

// A vosk.cfg of about `bytes` bytes: the 22 setting lines spread evenly among the game's own
// comments, settings the editor does not know, and empty lines.
std::string MakeConfig(std::size_t bytes) {
  const std::string filler[] = {
      "// Iron Marsh dedicated server settings, edited by hand or by the editor\r\n",
      "sv_gravity       = 800\r\n",
      "\r\n",
      "// the map cycle follows; each map line names the map and its mode\r\n",
      "map              = \"marsh_fort\"\r\n",
      "sv_maxrate       = 25000\r\n",
  };
  std::string settings[vosk::servercfg::kSettingCount];
  for (const auto& row : ServerSettingTable) {
    std::string& line = settings[vosk::servercfg::Index(row.id)];
    line = row.prefix;
    line += vosk::servercfg::IsQuoted(row.kind) ? "value\"" : "1";
    line += "\r\n";
  }
  std::string text;
  text.reserve(bytes + 256);
  const std::size_t step = bytes / vosk::servercfg::kSettingCount;
  std::size_t next = 0;
  for (std::size_t i = 0, row = 0; text.size() < bytes; ++i) {
    if (row < vosk::servercfg::kSettingCount && text.size() >= next) {
      text += settings[row++];
      next += step;
    } else {
      text += filler[i % std::size(filler)];
    }
  }
  return text;
}

void CountBytes(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  state.counters["ns_per_byte"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(bytes),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ReadAllSettingValues(benchmark::State& state) {
  const std::string text = MakeConfig(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto values = vosk::servercfg::ReadAllSettingValues(text);
    benchmark::DoNotOptimize(values);
  }
  CountBytes(state, text.size());
}

// A save of one changed setting (as `set time_limit=45`): the one pass over ConfigText and the
// 22 values taken back from the bytes to write. The value goes back and forth between two
// numbers so every iteration rewrites the line.
void SaveOneSetting(benchmark::State& state, bool adopt) {
  ServerState server;
  ShownSettings shown =
      vosk::servercfg::LoadServerSettingsFromText(server, MakeConfig(state.range(0)));
  const std::size_t bytes = server.config.text.size();
  bool flip = false;
  for (auto _ : state) {
    shown[Setting::kTimeLimit].text = flip ? "30" : "45";
    shown[Setting::kTimeLimit].edited = true;
    flip = !flip;
    auto outcome = vosk::servercfg::RewriteForSave(server, shown, vosk::RequireCodec(1252));
    benchmark::DoNotOptimize(outcome);
    if (adopt) shown = vosk::servercfg::AdoptWrittenText(server);
    if (!outcome.changed || !outcome.onePass) state.SkipWithError("the line was not rewritten");
  }
  CountBytes(state, bytes);
}

void BM_RewriteForSave(benchmark::State& state) {
  SaveOneSetting(state, false);
}

void BM_SaveWithoutIo(benchmark::State& state) {
  SaveOneSetting(state, true);
}

BENCHMARK(BM_ReadAllSettingValues)
    ->Arg(1 << 20)
    ->Arg(16 << 20)
    ->Arg(64 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RewriteForSave)
    ->Arg(1 << 20)
    ->Arg(16 << 20)
    ->Arg(64 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveWithoutIo)
    ->Arg(1 << 20)
    ->Arg(16 << 20)
    ->Arg(64 << 20)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
