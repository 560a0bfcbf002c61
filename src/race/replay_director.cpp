/*
 * Films a race from a camera of its own. Begin fills in the references left unset, switches off
 * the cars' cameras and listeners and builds the stations; End gives back what Begin took. Between
 * the two, Update places the camera first and then writes the overlay, and both ask followed()
 * which car is meant. Place remembers the station in use from one call to the next, so where it
 * cuts depends on the placement before. Of the race itself only cameras, listeners and the look of
 * canvases are changed; cars, places and laps are just read.
 */
#include "race/replay_director.h"

#include <algorithm>
#include <cmath>

#include "ai/car_path_follow.h"
#include "ai/track_route.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/scene.h"
#include "race/game_manager.h"
#include "race/lap_counter.h"
#include "vehicle/cam_follow.h"
#include "vehicle/car_controller.h"

namespace pitlane {

namespace {

using platform::Vec3;

// Past a station by this share of the spacing, the next one takes over.
constexpr float kCutPast = 0.3f;
// The trackside camera keeps a car about this wide in its picture (world units across it).
constexpr float kFramedWidth = 3.0f;
// Bounds of the trackside field of view, in degrees. With kFramedWidth at 3 they take over beyond
// about 19 units from the car and nearer than about 2.9.
constexpr float kNarrowest = 9.0f;
constexpr float kWidest = 55.0f;
// The chase view: behind and above the car, looking past it.
constexpr float kChaseBack = 2.4f;
constexpr float kChaseUp = 1.0f;
constexpr float kChaseLookAhead = 1.5f;
constexpr float kChaseFieldOfView = 58.0f;

// The canvases of the race that a replay hides.
constexpr const char* kRaceCanvases[] = {"Canvas_MainMenu", "Canvas_MobileButtons",
                                         "Canvas_SplitScreen", "Canvas_PressAnyKey"};

// Brings a distance into one lap of the route. fmod keeps the sign, so with a length of 100 a
// distance of -30 comes out as -30 and is raised to 70. A length that is zero, negative or not a
// number gives 0.
float Wrap(float distance, float length) {
  if (!(length > 0.0f)) return 0.0f;
  float d = std::fmod(distance, length);
  return d < 0.0f ? d + length : d;
}

}  // namespace

void ReplayDirector::Fields(platform::FieldVisitor& v) {
  v("gameManager", gameManager);
  v("lapCounter", lapCounter);
  v("route", route);
  v("camera", camera);
  v("txt_Car", txt_Car);
  v("txt_Clock", txt_Clock);
  v("txt_Speed", txt_Speed);
  v("obj_Message", obj_Message);
  v("txt_Message", txt_Message);
  v("stationSpacing", stationSpacing);
  v("stationSide", stationSide);
  v("stationHeight", stationHeight);
}

void ReplayDirector::Methods(platform::MethodVisitor& m) {
  m("NextView", &ReplayDirector::NextView);
}

void ReplayDirector::Begin() {
  if (!gameManager) gameManager = engine().FindComponent<Game_Manager>("Game_Manager");
  if (!lapCounter) lapCounter = engine().FindComponent<LapCounter>("StartLine_lapCounter");
  if (!route) route = engine().FindComponent<TrackRoute>("Track_Path");
  if (!camera) camera = GetComponent<platform::Camera>();
  // Only what is enabled is switched off and noted, so a camera or listener the race already had
  // off stays off after End.
  for (platform::GameObject* holder : engine().FindAllWithTag("CarCamera")) {
    if (auto* own = holder->GetComponent<platform::Camera>(); own != nullptr && own->enabled) {
      own->enabled = false;
      hiddenCameras_.push_back(own);
    }
    // The replay is heard from its own camera.
    if (auto* ears = holder->GetComponent<platform::AudioListener>();
        ears != nullptr && ears->enabled) {
      ears->enabled = false;
      hiddenListeners_.push_back(ears);
    }
  }
  gameObject().SetActive(true);
  showing_ = true;
  // Place reads the stations, so they are built first; placing the camera here gives a right
  // picture before the first Update.
  BuildStations();
  HideTheRace(true);
  ShowMessage("");
  Place();
}

void ReplayDirector::End() {
  for (const auto& own : hiddenCameras_)
    if (own) own->enabled = true;
  hiddenCameras_.clear();
  for (const auto& ears : hiddenListeners_)
    if (ears) ears->enabled = true;
  hiddenListeners_.clear();
  HideTheRace(false);
  showing_ = false;
  gameObject().SetActive(false);
}

void ReplayDirector::HideTheRace(bool hide) {
  if (!hide) {
    for (const auto& [group, alpha] : hiddenCanvases_)
      if (group) group->alpha = alpha;
    hiddenCanvases_.clear();
    return;
  }
  for (const char* name : kRaceCanvases) {
    platform::GameObject* canvas = engine().Find(name);
    if (canvas == nullptr) continue;
    auto* group = canvas->GetComponent<platform::CanvasGroup>();
    // A group of its own keeps its pointer and clicks as they were: only its look goes.
    if (group == nullptr) group = canvas->AddComponent<platform::CanvasGroup>();
    // The alpha is noted before it is cleared. Each Begin needs its End before the next one, or 0
    // would be noted as the value to give back.
    hiddenCanvases_.emplace_back(group, group->alpha);
    group->alpha = 0.0f;
  }
}

// Spreads at least six stations evenly over the route, rounding the spacing to fit: 200 units at a
// spacing of 14 give 14 stations about 14.3 apart. stationSpacing must not be zero. Without a
// usable route the list stays empty and Place shows the chase view instead.
void ReplayDirector::BuildStations() {
  stations_.clear();
  // The old index may not fit the new list, so Place has to pick a station afresh.
  station_ = stationFor_ = -1;
  if (!route || !(route->length() > 0.0f)) return;
  const float length = route->length();
  const int count = std::max(6, static_cast<int>(std::lround(length / stationSpacing)));
  for (int k = 0; k < count; ++k) {
    const float along = length * static_cast<float>(k) / static_cast<float>(count);
    const RoutePoint here = route->GetRoutePoint(along);
    // Beside the outside of the bend, where the cars come toward the camera.
    const Vec3 before = route->GetRoutePoint(along - 3.0f).direction;
    const Vec3 after = route->GetRoutePoint(along + 3.0f).direction;
    // The sign tells which way the road bends between 3 units before and 3 after. Going from +z to
    // +x gives 0 * 0 - 1 * 1 = -1, so the side is -1 and the station stands on the -x side,
    // outside the bend. A straight gives 0 and also takes side -1.
    const float turn = before.x * after.z - before.z * after.x;
    const Vec3 right = platform::SafeNormalize(Vec3(here.direction.z, 0.0f, -here.direction.x));
    const float side = turn > 0.0f ? 1.0f : -1.0f;
    stations_.push_back(
        {along, here.position + right * (side * stationSide) + Vec3(0.0f, stationHeight, 0.0f)});
  }
}

// The gate for slot numbers: negative, out of range, empty and inactive slots all fail. Along,
// Place and ShowOverlay index list_Cars unchecked on the strength of it.
bool ReplayDirector::Present(int slot) const {
  if (!gameManager || slot < 0 || static_cast<std::size_t>(slot) >= gameManager->list_Cars.size())
    return false;
  const CarController* car = gameManager->list_Cars[static_cast<std::size_t>(slot)].get();
  return car != nullptr && car->gameObject().activeInHierarchy();
}

// A car without a path follower also gives 0. The distance is not brought into one lap here; Place
// does that through Wrap.
float ReplayDirector::Along(int slot) const {
  if (!Present(slot)) return 0.0f;
  const CarController& car = *gameManager->list_Cars[static_cast<std::size_t>(slot)];
  const CarPathFollow* follower = car.carPathFollow.get();
  return follower != nullptr ? follower->progressDistance : 0.0f;
}

// A chosen car that goes out of play is not forgotten: the leader stands in for it until it is
// present again.
int ReplayDirector::followed() const {
  if (chosen_ >= 0 && Present(chosen_)) return chosen_;
  // The leader: the best place among the cars still racing (the race is theirs to watch), then
  // among the finished ones still in play, else the first car there is.
  if (lapCounter && gameManager) {
    const auto& places = lapCounter->carPosition;
    const auto& finished = lapCounter->raceFinished;
    // The first pass leaves out finished cars and the second lets them in. With slot 0 finished in
    // place 1 and slot 2 racing in place 2, slot 2 is followed. Places of 0 or less are not
    // counted, and on a tie the lower slot stays.
    for (const bool racing : {true, false}) {
      int best = -1;
      for (std::size_t slot = 0; slot < places.size(); ++slot) {
        const bool done = slot < finished.size() && finished[slot];
        if (!Present(static_cast<int>(slot)) || places[slot] <= 0 || (racing && done)) continue;
        if (best < 0 || places[slot] < places[static_cast<std::size_t>(best)])
          best = static_cast<int>(slot);
      }
      if (best >= 0) return best;
    }
  }
  for (int slot = 0; gameManager && slot < static_cast<int>(gameManager->list_Cars.size()); ++slot)
    if (Present(slot)) return slot;
  return -1;
}

// Steps from the car on show, so the first press moves on from the leader. If no car is present
// the choice stays as it was.
void ReplayDirector::NextCar(int step) {
  if (!gameManager) return;
  const int count = static_cast<int>(gameManager->list_Cars.size());
  int slot = followed();
  for (int tries = 0; tries < count; ++tries) {
    // The second remainder keeps a backward step in range: from slot 0 of 4, a step of -1 gives
    // (-1 + 4) % 4 = 3.
    slot = ((slot + step) % count + count) % count;
    if (Present(slot)) {
      chosen_ = slot;
      // Makes Place choose a station for the new car instead of keeping the old car's.
      station_ = -1;
      return;
    }
  }
}

// Takes effect at the next Place. The station is kept meanwhile, and is replaced on the way back
// if the car has left it too far behind.
void ReplayDirector::NextView() {
  view_ = view_ == View::Trackside ? View::Chase : View::Trackside;
}

void ReplayDirector::ShowSpeed(const std::string& text) {
  if (txt_Speed && txt_Speed->text != text) txt_Speed->text = text;
}

void ReplayDirector::ShowMessage(const std::string& text) {
  if (txt_Message) txt_Message->text = text;
  // The two are equal exactly when visibility and text disagree, so SetActive is called only on a
  // change.
  if (obj_Message && obj_Message->activeSelf() == text.empty())
    obj_Message->SetActive(!text.empty());
}

void ReplayDirector::Place() {
  const int slot = followed();
  if (slot < 0 || !camera) return;
  // A slot of 0 or more has passed Present, so gameManager and the car are known to be there.
  const CarController& car = *gameManager->list_Cars[static_cast<std::size_t>(slot)];
  const platform::Transform& body = car.transform();
  const Vec3 at = body.position() + Vec3(0.0f, 0.2f, 0.0f);
  platform::Transform& place = transform();
  if (view_ == View::Chase || stations_.empty()) {
    // The height is dropped from the heading, so a car pitching on a slope does not swing the
    // camera up or down.
    const Vec3 ahead = platform::SafeNormalize(Vec3(body.forward().x, 0.0f, body.forward().z));
    const Vec3 from = body.position() - ahead * kChaseBack + Vec3(0.0f, kChaseUp, 0.0f);
    place.SetPositionAndRotation(from, platform::LookRotation(at + ahead * kChaseLookAhead - from));
    camera->fieldOfView = kChaseFieldOfView;
    return;
  }
  // Stations exist only if BuildStations had a route, which is why it is used unchecked here.
  const float length = route->length();
  const float along = Along(slot);
  const int count = static_cast<int>(stations_.size());
  const float spacing = length / static_cast<float>(count);
  // A new car, or a car far from the station in use, takes the station just ahead of it; then
  // each station hands over to the next once the car is past it.
  auto ahead = [&](int k) {
    // The shorter way round the loop, positive while the station lies ahead. On 200 units, a
    // station at 10 and a car at 190 give 20; the other way round gives 180, which becomes -20.
    float gap = Wrap(stations_[static_cast<std::size_t>(k)].along - along, length);
    if (gap > length * 0.5f) gap -= length;
    return gap;
  };
  const float cut = spacing * kCutPast;
  if (station_ < 0 || stationFor_ != slot || std::fabs(ahead(station_)) > spacing * 1.5f) {
    int best = 0;
    // Picks the nearest station not yet passed by more than the cut. With stations 10 apart the
    // cut is 3, so a car at 12 takes the one at 10, and one at 14 takes the one at 20.
    for (int k = 0; k < count; ++k)
      if (ahead(k) + cut >= 0.0f && (ahead(best) + cut < 0.0f || ahead(k) < ahead(best))) best = k;
    station_ = best;
    stationFor_ = slot;
  }
  // A fast car may pass more than one station between calls; the step count keeps the loop finite.
  for (int step = 0; step < count && ahead(station_) < -cut; ++step)
    station_ = (station_ + 1) % count;
  const Vec3 from = stations_[static_cast<std::size_t>(station_)].position;
  place.SetPositionAndRotation(from, platform::LookRotation(at - from));
  // The floor of 0.1 keeps the division below from meeting zero. At 10 units the angle is about 17
  // degrees; at 1 unit it would be about 113 and is held to kWidest.
  const float distance = std::max(glm::distance(from, at), 0.1f);
  camera->fieldOfView = std::clamp(glm::degrees(2.0f * std::atan(kFramedWidth * 0.5f / distance)),
                                   kNarrowest, kWidest);
}

void ReplayDirector::ShowOverlay() {
  const int slot = followed();
  if (slot < 0 || !gameManager) return;
  std::string name;
  const CarController* car = gameManager->list_Cars[static_cast<std::size_t>(slot)].get();
  // Begin disables camera components but leaves their objects active, so the object still tells
  // whether a second player is in the race.
  const bool two = gameManager->cam_P2 && gameManager->cam_P2->gameObject().activeSelf();
  if (slot == 0)
    name = two ? "PLAYER 1" : "YOU";
  else if (slot == 1 && two)
    name = "PLAYER 2";
  else
    name = "AI " + std::to_string(slot + 1);
  if (car != nullptr) name += "  " + car->gameObject().name();
  std::string line = name;
  if (lapCounter) {
    const auto k = static_cast<std::size_t>(slot);
    const LapCounter& laps = *lapCounter;
    if (k < laps.carPosition.size() && laps.carPosition[k] > 0)
      line += "   P" + std::to_string(laps.carPosition[k]);
    const bool finished = k < laps.raceFinished.size() && laps.raceFinished[k];
    if (finished) {
      line += "   FINISHED";
    } else if (k < laps.carLap.size()) {
      // Holds the lap between 1 and the race's count: in a race of 3, a 0 shows as 1/3 and a 4 as
      // 3/3. The inner max keeps the upper bound from falling below the lower, which std::clamp
      // does not allow.
      const int lap = std::clamp(laps.carLap[k], 1, std::max(laps.lapNumber, 1));
      line += "   LAP " + std::to_string(lap) + "/" + std::to_string(laps.lapNumber);
    }
    if (txt_Clock) txt_Clock->text = LapCounter::FormatRaceTime(laps.Timer);
  }
  if (!followingTheLeader()) line += "  (CHOSEN)";
  if (txt_Car && txt_Car->text != line) txt_Car->text = line;
}

void ReplayDirector::Update() {
  if (!showing_) return;
  // What the race shows of itself comes back with every new page; keep it out of sight.
  for (const auto& [group, alpha] : hiddenCanvases_)
    if (group) group->alpha = 0.0f;
  Place();
  ShowOverlay();
}

}  // namespace pitlane
