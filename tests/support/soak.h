#pragma once

// Race after race in one process, the way a player goes from the menu to race after race: each
// race loads its track over the last one, on one engine with one settings store. Memory is read
// at each race's end, so growth from race to race shows. Used by bench/soak (200 races) and by a
// short test.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include "app/game_run.h"
#include "app/race_run.h"
#include "platform/core/log.h"
#include "platform/engine.h"
#include "platform/scene/scene_manager.h"
#include "race/game_manager.h"
#include "race/lap_counter.h"
#include "vehicle/car_controller.h"

namespace pitlane::test_support {

struct SoakRace {
  int index = 0;  // from 1
  std::string track;
  std::string mode;
  int players = 1;
  int cars = 0;
  bool finished = false;
  // The cars that did not finish: "slot (object) at (x, y, z)", for a look at where they were.
  std::string unfinished;
  double simulatedSeconds = 0.0;
  // The heap in use (allocated and not freed) and the resident memory, in MiB.
  double heapMiB = 0.0;
  double residentMiB = 0.0;
};

// The heap the program holds; the allocator's own caches and free lists do not count.
inline double HeapInUseMiB() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

inline double ResidentMiB() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
         (1024.0 * 1024.0);
}

// Runs `races` races of `laps` laps with the computer driving every car: the tracks in turn,
// the three modes, one or two players, fields of 2 to 16 cars. Each race runs until every car
// finished (or its time limit), then two more seconds on its result page. `onRace` hears of each
// race at its end. Returns an error message, or "" when every race could be set up.
inline std::string RunSoak(int races, int laps, const std::filesystem::path& content,
                           const std::function<void(const SoakRace&)>& onRace) {
  app::RunOptions run;
  run.content = content;
  run.scratchSettings = true;
  auto made = app::MakeGameEngine(run);
  if (!made) return made.error().message;
  platform::Engine& engine = **made;
  const std::vector<std::string> tracks = app::TrackNames(run);
  if (tracks.empty()) return "no tracks in the build list";
  const char* const modes[] = {"Arcade", "TimeTrial", "Championship"};
  const int fields[] = {4, 8, 2, 12, 6, 16};
  for (int i = 0; i < races; ++i) {
    app::RaceOptions race;
    race.track = tracks[static_cast<std::size_t>(i) % tracks.size()];
    race.mode = modes[(i + i / static_cast<int>(tracks.size())) % 3];
    race.players = race.mode == std::string("TimeTrial") ? 1 : 1 + (i / 2) % 2;
    race.cars = std::max(race.players, fields[i % 6]);
    race.laps = laps;
    race.autopilot = true;
    auto setUp = app::SetUpRace(engine, run, race);
    if (!setUp) return "race " + std::to_string(i + 1) + ": " + setUp.error().message;
    const app::TrackObjects track = *setUp;
    const double start = engine.time().time;
    const double limit = 30.0 + 150.0 * std::max(1, laps);
    bool engaged = false;
    bool finished = false;
    while (engine.time().time - start < limit) {
      engine.RunFrame(platform::Time::kFixedStep);
      if (engine.scenes().hadError()) return engine.scenes().lastError();
      if (!engaged) engaged = app::EngageAutopilotWhenReady(track, race);
      if (app::EveryCarFinished(track)) {
        finished = true;
        break;
      }
    }
    for (int frame = 0; frame < 100; ++frame) engine.RunFrame(platform::Time::kFixedStep);
    SoakRace done;
    done.index = i + 1;
    done.track = race.track;
    done.mode = race.mode;
    done.players = race.players;
    done.cars = race.mode == std::string("TimeTrial") ? 1 : *race.cars;
    done.finished = finished;
    for (std::size_t slot = 0; !finished && slot < track.race->list_Cars.size(); ++slot) {
      const CarController* car = track.race->list_Cars[slot].get();
      if (car == nullptr ||
          (slot < track.referee->raceFinished.size() && track.referee->raceFinished[slot]))
        continue;
      const platform::Vec3 at = car->transform().position();
      char where[160];
      std::snprintf(where, sizeof where, "%s%zu (%s) at (%.1f, %.1f, %.1f)",
                    done.unfinished.empty() ? "" : ", ", slot, car->gameObject().name().c_str(),
                    at.x, at.y, at.z);
      done.unfinished += where;
    }
    done.simulatedSeconds = engine.time().time - start;
    done.heapMiB = HeapInUseMiB();
    done.residentMiB = ResidentMiB();
    onRace(done);
  }
  return "";
}

}  // namespace pitlane::test_support
