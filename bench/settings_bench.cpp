// Settings reads sit on per-frame paths (a component may read a preference every frame), so they
// must cost a hash look-up and nothing more; writes pay for one committed upsert.

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "platform/core/log.h"
#include "platform/settings/settings.h"

namespace pitlane::platform {
namespace {

namespace fs = std::filesystem;

// A store with a realistic number of keys, so the look-ups do not hit a trivially small table.
std::unique_ptr<SettingsStore> FilledStore() {
  auto store = SettingsStore::InMemory();
  for (int i = 0; i < 200; ++i) store->SetInt("Preference" + std::to_string(i), i);
  store->SetInt("Which_GameMode", 2);
  store->SetString("PlayerName", "Zarvo carV1");
  return store;
}

void BM_GetIntExisting(benchmark::State& state) {
  const auto store = FilledStore();
  for (auto _ : state) benchmark::DoNotOptimize(store->GetInt("Which_GameMode"));
}
BENCHMARK(BM_GetIntExisting);

void BM_GetStringExisting(benchmark::State& state) {
  const auto store = FilledStore();
  for (auto _ : state) benchmark::DoNotOptimize(store->GetString("PlayerName").size());
}
BENCHMARK(BM_GetStringExisting);

void BM_GetIntAbsent(benchmark::State& state) {
  const auto store = FilledStore();
  for (auto _ : state) benchmark::DoNotOptimize(store->GetInt("NoSuchPreference"));
}
BENCHMARK(BM_GetIntAbsent);

void BM_SetIntCommitted(benchmark::State& state) {
  Log::SetQuiet(true);
  const fs::path folder =
      fs::temp_directory_path() / ("pitlane-settings-bench-" + std::to_string(getpid()));
  fs::remove_all(folder);
  {
    const auto store = SettingsStore::Open(folder / "settings.db");
    if (!store->persistent()) state.SkipWithError("the store could not open its file");
    int lap = 0;
    for (auto _ : state) store->SetInt("BestLap", ++lap);
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_SetIntCommitted)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pitlane::platform
