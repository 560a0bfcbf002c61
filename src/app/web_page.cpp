#include "app/web_page.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <emscripten.h>
#include <nlohmann/json.hpp>

#include "app/window_run.h"
#include "championship/leaderboard_system.h"
#include "frontend/menu_manager.h"
#include "frontend/ui_buttons.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/engine.h"
#include "platform/scene/scene_manager.h"
#include "platform/settings/settings.h"
#include "platform/ui/ui.h"
#include "race/lap_counter.h"
#include "vehicle/car_controller.h"

namespace pitlane::app {
namespace {

// The bodies below are JavaScript; clang-format would take "===" apart, so it leaves them.
// clang-format off

// The page's address as "name=value" lines (values decoded; a name alone has no "="). The page
// (shell.html, page.js) has set up the lasting storage before the game starts.
EM_JS(char*, PageQuery, (), {
  var lines = [];
  new URLSearchParams(location.search).forEach(function(value, name) {
    lines.push(value == "" ? name : name + "=" + value);
  });
  return stringToNewUTF8(lines.join("\n"));
});

// "lasting" when the page's folder is kept in the browser's storage, else why not.
EM_JS(char*, StorageState, (), { return stringToNewUTF8(Module.pitlaneStorage || "lasting"); });

EM_JS(void, FlushStorage, (), {
  if (Module.pitlaneFlush) Module.pitlaneFlush();
});

EM_JS(void, ShowPageMessage, (const char* text), {
  if (Module.pitlaneMessage) Module.pitlaneMessage(UTF8ToString(text));
});

EM_JS(void, MarkFirstMenuFrame, (), {
  Module.pitlaneTimes = Module.pitlaneTimes || {};
  if (Module.pitlaneTimes.firstMenuFrame == undefined) {
    Module.pitlaneTimes.firstMenuFrame = performance.now();
    console.log("first menu frame at " + Math.round(performance.now()) + " ms");
  }
});
// clang-format on

// The race and scene options an address may carry; flags take no value.
const std::set<std::string, std::less<>> kValueOptions = {"race", "mode", "players", "difficulty",
                                                          "cars", "laps", "seed",    "scene"};
const std::set<std::string, std::less<>> kFlagOptions = {"autopilot"};

constexpr const char* kLastingFolder = "/save";
constexpr const char* kSessionFolder = "/session";
constexpr const char* kLobbyScene = "Zarvo_Lobby";

// The one game of the page, owned by it once the frames run.
WindowedGame* page = nullptr;
double lastFrameMs = 0.0;
platform::Handle lobbyShown;

// The last frames' times in milliseconds: the game's own work (input, steps, drawing calls), and
// from one animation frame to the next (what a player sees).
constexpr std::size_t kTimedFrames = 300;
std::vector<double> workTimes, frameTimes;
void Remember(std::vector<double>& times, double ms) {
  if (times.size() == kTimedFrames) times.erase(times.begin());
  times.push_back(ms);
}
double Percentile(std::vector<double> times, double fraction) {
  if (times.empty()) return 0.0;
  std::sort(times.begin(), times.end());
  return times[static_cast<std::size_t>(fraction * static_cast<double>(times.size() - 1))];
}

// Online races need a transport browsers have (WebSocket or WebRTC); until the game's server
// speaks one, the lobby says so.
void TellTheLobby(platform::Engine& engine) {
  platform::Scene* active = engine.activeScene();
  if (active == nullptr || active->name() != kLobbyScene || active->objects().empty()) return;
  const platform::Handle scene = active->objects().front()->handle();
  if (scene == lobbyShown) return;
  lobbyShown = scene;
  if (platform::GameObject* message = engine.Find("Txt_Message"))
    if (auto* text = message->GetComponent<platform::Text>())
      text->SetText(
          "Online races are not in the browser yet.\nRace a friend on this screen with MULTI "
          "instead.");
}

void Frame(void*) {
  const double now = emscripten_get_now();
  // The first frame, and one after the tab was hidden (the browser stops animation frames),
  // counts as one display frame: a hidden tab's time never reaches the race.
  double seconds = lastFrameMs > 0.0 ? (now - lastFrameMs) / 1000.0 : 1.0 / 60.0;
  if (seconds > 0.25) seconds = 1.0 / 60.0;
  if (lastFrameMs > 0.0) Remember(frameTimes, now - lastFrameMs);
  lastFrameMs = now;
  WindowedGame& game = *page;
  game.Frame(static_cast<float>(seconds));
  Remember(workTimes, emscripten_get_now() - now);
  platform::Engine& engine = game.engine();
  if (engine.scenes().hadError()) {
    ShowPageMessage(("The game stopped: " + engine.scenes().lastError()).c_str());
    emscripten_cancel_main_loop();
    return;
  }
  if (const platform::Scene* active = engine.activeScene(); active && active->name() == "Menu")
    MarkFirstMenuFrame();
  TellTheLobby(engine);
  if (game.QuitRequested()) {
    // A page cannot close its tab; it stops and says how to come back.
    ShowPageMessage("Thanks for playing. Reload the page to play again.");
    emscripten_cancel_main_loop();
  }
}

}  // namespace

std::vector<std::string> PageArguments() {
  std::vector<std::string> arguments{"pitlane"};
  char* query = PageQuery();
  const std::string text = query;
  std::free(query);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    start = end + 1;
    const std::size_t equals = item.find('=');
    const std::string name = item.substr(0, equals);
    if (kFlagOptions.contains(name) && equals == std::string::npos) {
      arguments.push_back("--" + name);
    } else if (kValueOptions.contains(name) && equals != std::string::npos) {
      arguments.push_back("--" + name);
      arguments.push_back(item.substr(equals + 1));
    } else {
      std::fprintf(stderr, "address: \"%s\" is not an option the page takes (it takes %s)\n",
                   item.c_str(),
                   "race, mode, players, difficulty, cars, laps, seed, scene and autopilot");
    }
  }
  arguments.insert(arguments.end(), {"--content", "/content", "--settings"});
  char* state = StorageState();
  const std::string storage = state;
  std::free(state);
  if (storage == "lasting") {
    arguments.push_back(std::string(kLastingFolder) + "/settings.db");
  } else {
    arguments.push_back(std::string(kSessionFolder) + "/settings.db");
    platform::Log::Warning("settings: the browser keeps no data (" + storage +
                           "); what this visit stores is lost when the page closes");
  }
  return arguments;
}

void KeepSettingsInThePage() {
  platform::SettingsStore::SetAfterCommit(FlushStorage);
}

void RunInPage(std::unique_ptr<WindowedGame> game) {
  page = game.release();
  // 0 frames a second: the browser's animation frames, at the display's own rate.
  emscripten_set_main_loop_arg(Frame, nullptr, 0, true);
  std::abort();  // not reached: the call above leaves main for the page's event loop
}

}  // namespace pitlane::app

// What the page's tests read: the scene, the menu page and focus, and in a race player 1's lap,
// place and speed with the Time Trial leaderboard its runs go on. A JSON text, valid until the next
// call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* pitlane_status() {
  using namespace pitlane;
  static std::string text;
  nlohmann::ordered_json status;
  if (app::page == nullptr) {
    status["scene"] = nullptr;
    text = status.dump();
    return text.c_str();
  }
  platform::Engine& engine = app::page->engine();
  const platform::Scene* active = engine.activeScene();
  status["scene"] = active != nullptr ? active->name() : "";
  status["time"] = engine.time().time;
  if (platform::GameObject* canvas = engine.Find("Canvas_MainMenu"))
    if (const auto* pages = canvas->GetComponent<Menu_Manager>())
      status["page"] = pages->CurrentPage;
  if (active != nullptr)
    if (const platform::EventSystem* focus = platform::EventSystem::InScene(*active))
      if (const platform::GameObject* selected = focus->currentSelectedGameObject())
        status["focus"] = selected->name();
  const LapCounter* referee = nullptr;
  if (platform::GameObject* line = engine.Find("StartLine_lapCounter"))
    referee = line->GetComponent<LapCounter>();
  if (referee != nullptr && !referee->carLap.empty()) {
    nlohmann::ordered_json player;
    player["lap"] = referee->carLap[0];
    if (!referee->carPosition.empty()) player["place"] = referee->carPosition[0];
    if (!referee->raceFinished.empty()) player["finished"] = referee->raceFinished[0];
    if (!referee->carProgressDistance.empty())
      player["distance"] = referee->carProgressDistance[0];
    if (!referee->carController.empty())
      if (const CarController* car = referee->carController[0].get())
        player["kmh"] = car->Zarvo_KMH();
    status["player1"] = player;
    status["clock"] = referee->Timer;
  }
  status["frames"] = {{"workMedianMs", app::Percentile(app::workTimes, 0.5)},
                      {"workP99Ms", app::Percentile(app::workTimes, 0.99)},
                      {"intervalMedianMs", app::Percentile(app::frameTimes, 0.5)},
                      {"intervalP99Ms", app::Percentile(app::frameTimes, 0.99)},
                      {"count", app::workTimes.size()}};
  if (active != nullptr) {
    // The board this race's runs go on: a run over other laps than the track's has its own.
    std::optional<int> otherLaps;
    if (referee != nullptr && referee->lapNumber != referee->AuthoredLapNumber())
      otherLaps = referee->lapNumber;
    LeaderboardRead board = LeaderboardSystem::ReadLeaderboard(engine.settings().GetString(
        LeaderboardSystem::BoardKey(active->name(), otherLaps)));
    LeaderboardSystem::SortRows(board.rows);
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const PlayerScoreCompare& row : board.rows)
      rows.push_back({{"name", row.name}, {"ms", row.total}});
    status["leaderboard"] = rows;
  }
  text = status.dump();
  return text.c_str();
}

// The text a player reads on the named object (markup removed); empty when there is none.
extern "C" EMSCRIPTEN_KEEPALIVE const char* pitlane_text(const char* objectName) {
  static std::string text;
  text.clear();
  if (pitlane::app::page != nullptr)
    if (pitlane::platform::GameObject* object = pitlane::app::page->engine().Find(objectName))
      if (const auto* label = object->GetComponent<pitlane::platform::Text>())
        text = label->PlainText();
  return text.c_str();
}
