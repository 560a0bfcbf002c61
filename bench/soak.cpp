// Race after race in one process, with the memory at each race's end.
//   build/bench/soak [RACES] [LAPS]      (defaults: 200 races of 1 lap)
// Prints one row per race and a summary; exit status 1 when the heap at the end of a race grew
// more than the allowance over the largest of the first ten races.

#include "support/soak.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/core/log.h"

namespace {

constexpr int kSettlingRaces = 10;
constexpr double kAllowanceMiB = 8.0;

}  // namespace

int main(int argc, char** argv) {
  const int races = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const int laps = argc > 2 ? std::max(0, std::atoi(argv[2])) : 1;
  pitlane::platform::Log::SetQuiet(true);
  double settledHeap = 0.0, settledResident = 0.0, worstHeap = 0.0, worstResident = 0.0;
  double lastHeap = 0.0, lastResident = 0.0, simulated = 0.0;
  int finished = 0;
  const auto started = std::chrono::steady_clock::now();
  std::printf("%4s %-18s %-12s %7s %4s %8s %8s %9s %10s\n", "race", "track", "mode", "players",
              "cars", "finished", "sim s", "heap MiB", "resident");
  const std::string error = pitlane::test_support::RunSoak(
      races, laps, PITLANE_SOURCE_DIR "/content", [&](const pitlane::test_support::SoakRace& r) {
        std::printf("%4d %-18s %-12s %7d %4d %8s %8.1f %9.1f %10.1f\n", r.index, r.track.c_str(),
                    r.mode.c_str(), r.players, r.cars, r.finished ? "yes" : "no",
                    r.simulatedSeconds, r.heapMiB, r.residentMiB);
        if (!r.unfinished.empty()) std::printf("     not finished: %s\n", r.unfinished.c_str());
        std::fflush(stdout);
        if (r.index <= kSettlingRaces) {
          settledHeap = std::max(settledHeap, r.heapMiB);
          settledResident = std::max(settledResident, r.residentMiB);
        } else {
          worstHeap = std::max(worstHeap, r.heapMiB);
          worstResident = std::max(worstResident, r.residentMiB);
        }
        lastHeap = r.heapMiB;
        lastResident = r.residentMiB;
        simulated += r.simulatedSeconds;
        finished += r.finished;
      });
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf(
      "%d races (%d finished), %.0f s simulated in %.0f s; heap: at most %.1f MiB in the first "
      "%d races, at most %.1f MiB after, %.1f MiB at the end; resident: %.1f, %.1f, %.1f MiB\n",
      races, finished, simulated, wall, settledHeap, kSettlingRaces, worstHeap, lastHeap,
      settledResident, worstResident, lastResident);
  return races > kSettlingRaces && worstHeap > settledHeap + kAllowanceMiB ? 1 : 0;
}
