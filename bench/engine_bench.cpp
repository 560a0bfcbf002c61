#include <filesystem>
#include <fstream>

#include <benchmark/benchmark.h>

#include "platform/core/log.h"
#include "platform/engine.h"
#include "platform/scene/fields.h"
#include "platform/scene/scene_manager.h"
#include "platform/scene/type_registry.h"

namespace pitlane::platform {
namespace {

class EmptyHooks final : public Component {
  PITLANE_TYPE(EmptyHooks)

 public:
  int counter = 0;
  void Fields(FieldVisitor& v) override { v("counter", counter); }
  void Start() override {}
  void Update() override {}
  void FixedUpdate() override {}
};

// One frame of the loop with 1,000 active objects carrying three components with empty hooks.
// A frame of 0.02 s runs exactly one physics step, so every hook kind is visited once.
void BM_FrameWith1000Objects(benchmark::State& state) {
  Engine engine;
  Scene& scene = engine.CreateScene("Bench");
  for (int i = 0; i < 1000; ++i) {
    GameObject* object = scene.CreateObject("Object");
    for (int c = 0; c < 3; ++c) object->AddComponent<EmptyHooks>();
  }
  engine.RunFrame(0.02f);
  for (auto _ : state) engine.RunFrame(0.02f);
  state.counters["components"] = 3000;
}
BENCHMARK(BM_FrameWith1000Objects)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

class Sleeper final : public Component {
  PITLANE_TYPE(Sleeper)

 public:
  Routine Loop() {
    while (true) co_await NextFrame{};
  }
};

// Starting 1,000 routines (each runs to its first wait), then one frame that resumes them all.
void BM_Start1000Routines(benchmark::State& state) {
  Engine engine;
  Scene& scene = engine.CreateScene("Bench");
  auto* owner = scene.CreateObject("Owner")->AddComponent<Sleeper>();
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) owner->StartRoutine("Loop", owner->Loop());
    state.PauseTiming();
    owner->StopAllRoutines();
    engine.RunFrame(0.001f);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Start1000Routines)->Unit(benchmark::kMicrosecond);

void BM_Resume1000Routines(benchmark::State& state) {
  Engine engine;
  Scene& scene = engine.CreateScene("Bench");
  auto* owner = scene.CreateObject("Owner")->AddComponent<Sleeper>();
  for (int i = 0; i < 1000; ++i) owner->StartRoutine("Loop", owner->Loop());
  engine.RunFrame(0.001f);
  for (auto _ : state) engine.RunFrame(0.001f);  // no physics step at this frame time
}
BENCHMARK(BM_Resume1000Routines)->Unit(benchmark::kMicrosecond);

// Loading a scene of 2,000 objects (one component each) from JSON, reading and building.
void BM_LoadSceneOf2000Objects(benchmark::State& state) {
  Log::SetQuiet(true);
  const auto root = std::filesystem::temp_directory_path() / "pitlane-bench-content";
  std::filesystem::create_directories(root / "scenes");
  std::ofstream(root / "build.json") << R"({"scenes": ["Big"]})";
  {
    std::ofstream scene(root / "scenes" / "Big.json");
    scene << R"({"objects": [)";
    for (int i = 0; i < 2000; ++i) {
      if (i > 0) scene << ",";
      scene << R"({"name": "Object_)" << i << R"(", "position": [)" << i << R"(, 0, 1], )"
            << R"("components": [{"type": "EmptyHooks", "counter": )" << i << "}]}";
    }
    scene << "]}";
  }
  Engine engine;
  engine.types().RegisterComponent<EmptyHooks>();
  if (!engine.scenes().SetContentRoot(root)) state.SkipWithError("no content");
  for (auto _ : state) {
    auto scene = engine.scenes().LoadNow("Big");
    if (!scene) state.SkipWithError(scene.error().message.c_str());
  }
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_LoadSceneOf2000Objects)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pitlane::platform
