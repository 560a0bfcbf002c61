/*
 * Draws the race track as rotated rectangles and moves one dot per car over them. Update waits for
 * the race setup and a route with length, then runs Build once; Build samples the route, sets the
 * centre and scale that MapPosition uses, and creates the road pieces, start line and dots through
 * AddMark. After that each frame only shows, hides and moves the dots. Dots share their index with
 * the car list, so an empty slot keeps a null dot.
 */
#include "race/minimap.h"

#include <algorithm>
#include <cmath>

#include "ai/track_route.h"
#include "platform/engine.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "race/game_manager.h"
#include "vehicle/cam_follow.h"
#include "vehicle/car_controller.h"

namespace pitlane {

namespace {

using platform::Vec2;
using platform::Vec3;

}  // namespace

void Minimap::Fields(platform::FieldVisitor& v) {
  v("player", player);
  v("gameManager", gameManager);
  v("route", route);
  v("segments", segments);
  v("lineWidth", lineWidth);
  v("padding", padding);
  v("dotSize", dotSize);
  v("playerDotSize", playerDotSize);
  v("roadColor", roadColor);
  v("edgeColor", edgeColor);
  v("lineColor", lineColor);
  v("player1Color", player1Color);
  v("player2Color", player2Color);
  v("computerColor", computerColor);
}

void Minimap::Start() {
  if (!gameManager) gameManager = engine().FindComponent<Game_Manager>("Game_Manager");
  if (!route) route = engine().FindComponent<TrackRoute>("Track_Path");
}

// Drops the height and maps world x and z to canvas x and y. Until Build has set the centre and
// scale, the result is just the raw world x and z.
Vec2 Minimap::MapPosition(const Vec3& world) const {
  return (Vec2(world.x, world.z) - centre_) * scale_;
}

const platform::GameObject* Minimap::dot(int slot) const {
  if (slot < 0 || static_cast<std::size_t>(slot) >= dots_.size()) return nullptr;
  return dots_[static_cast<std::size_t>(slot)].get();
}

// Adds a child image anchored to the middle of the map, so `at` uses the same origin as
// MapPosition. It takes no raycasts, which lets pointer input pass through it. Marks added later
// lie on top of earlier ones, so the order of calls matters.
platform::GameObject* Minimap::AddMark(const char* name, Vec2 at, Vec2 size, float degrees,
                                       const platform::Color& color, float radius, float border) {
  platform::GameObject* mark = scene().CreateObject(name, &gameObject());
  auto* rect = mark->AddComponent<platform::RectTransform>();
  rect->anchorMin = rect->anchorMax = rect->pivot = {0.5f, 0.5f};
  rect->sizeDelta = size;
  rect->anchoredPosition = at;
  if (degrees != 0.0f) mark->transform().SetLocalEulerAngles({0.0f, 0.0f, degrees});
  auto* image = mark->AddComponent<platform::Image>();
  image->color = color;
  image->raycastTarget = false;
  if (radius > 0.0f || border > 0.0f) {
    auto* round = mark->AddComponent<platform::RoundedRect>();
    round->radius = radius;
    round->borderWidth = border;
    round->borderColor = {1.0f, 1.0f, 1.0f, 0.95f};
  }
  return mark;
}

void Minimap::Build() {
  built_ = true;
  const TrackRoute& track = *route;
  // At least 8 pieces also keeps the division and the wrap-around below away from zero.
  const int pieces = std::clamp(segments, 8, 512);
  const float length = track.length();
  std::vector<Vec2> points;
  points.reserve(static_cast<std::size_t>(pieces));
  Vec2 low(1e30f), high(-1e30f);
  for (int i = 0; i < pieces; ++i) {
    // Sampling stops one step short of the full length: with 96 pieces the last point lies at
    // 95/96 of the route, and the last piece joins it back to point 0.
    const Vec3 at = track.GetRoutePosition(length * static_cast<float>(i) / pieces);
    points.emplace_back(at.x, at.z);
    low = glm::min(low, points.back());
    high = glm::max(high, points.back());
  }
  const auto* rect = GetComponent<platform::RectTransform>();
  // Half a line width sticks out past the centre line on each side, so a whole one comes off along
  // with both paddings: a 200-unit side leaves 200 - (28 + 7) = 165 with the defaults.
  const Vec2 room = (rect ? rect->sizeDelta : Vec2(200.0f)) - Vec2(2.0f * padding + lineWidth);
  // A route that runs straight along one axis has no extent on the other; the small minimum avoids
  // dividing by zero.
  const Vec2 extent = glm::max(high - low, Vec2(1e-3f));
  // The smaller ratio serves both axes, which keeps the shape. For 165 by 165 of room and a track
  // 330 by 110, the ratios are 0.5 and 1.5, so 0.5 wins and the map is 165 by 55. A rect smaller
  // than its padding gives 0 rather than a mirrored map.
  scale_ = std::max(0.0f, std::min(room.x / extent.x, room.y / extent.y));
  centre_ = (low + high) * 0.5f;

  // The edge under the road, then the road, then the start line across it.
  for (const auto& [colour, width] :
       {std::pair{edgeColor, lineWidth + 4.0f}, std::pair{roadColor, lineWidth}}) {
    for (int i = 0; i < pieces; ++i) {
      const Vec2 from = (points[i] - centre_) * scale_;
      const Vec2 to = (points[(i + 1) % pieces] - centre_) * scale_;
      const Vec2 span = to - from;
      const float degrees = glm::degrees(std::atan2(span.y, span.x));
      // Each piece runs half a width past its ends, so the bends close.
      AddMark("Road", (from + to) * 0.5f, {glm::length(span) + width, width}, degrees, colour, 0.0f,
              0.0f);
    }
  }
  const RoutePoint start = track.GetRoutePoint(0.0f);
  // The angle turns the mark's thin side along the route, so its long side, 15 units by default,
  // lies across the road.
  const float across = glm::degrees(std::atan2(start.direction.z, start.direction.x));
  AddMark("StartLine", MapPosition(start.position), {4.0f, lineWidth + 8.0f}, across, lineColor,
          0.0f, 0.0f);

  // Computer cars first, then the other player, this map's player last: on top.
  const auto& cars = gameManager->list_Cars;
  dots_.assign(cars.size(), nullptr);
  const int own = player - 1;
  // Higher layers are drawn later. On player 2's map slot 1 gets 2, slot 0 gets 1 and the
  // remaining slots get 0.
  auto order = [own](int slot) { return slot == own ? 2 : slot <= 1 ? 1 : 0; };
  for (int layer = 0; layer < 3; ++layer) {
    for (std::size_t slot = 0; slot < cars.size(); ++slot) {
      if (!cars[slot] || order(static_cast<int>(slot)) != layer) continue;
      const CarController& car = *cars[slot];
      // Slot 1 counts as a player only if the second camera is active now; the dot's size and
      // colour are not chosen again later.
      const bool human = slot == 0 || (slot == 1 && gameManager->cam_P2 &&
                                       gameManager->cam_P2->gameObject().activeSelf());
      const float size = human ? playerDotSize : dotSize;
      const platform::Color colour = !human      ? computerColor
                                     : slot == 0 ? player1Color
                                                 : player2Color;
      dots_[slot] = AddMark(human ? "PlayerDot" : "CarDot", MapPosition(car.transform().position()),
                            {size, size}, 0.0f, colour, size * 0.5f, human ? 2.5f : 0.0f);
    }
  }
}

void Minimap::Update() {
  if (!gameManager || !route) return;
  if (!built_) {
    // Both conditions must hold before building, because Build reads the car list and measures the
    // route only once.
    if (!gameManager->b_initDone || !(route->length() > 0.0f)) return;
    Build();
  }
  const auto& cars = gameManager->list_Cars;
  // The dots were made for the list as it stood at build time, so the loop stops at the shorter of
  // the two.
  for (std::size_t slot = 0; slot < dots_.size() && slot < cars.size(); ++slot) {
    platform::GameObject* mark = dots_[slot].get();
    if (mark == nullptr) continue;
    const CarController* car = cars[slot].get();
    // A car that left play (finished and gone) leaves the map.
    const bool shown = car != nullptr && car->gameObject().activeInHierarchy();
    if (mark->activeSelf() != shown) mark->SetActive(shown);
    if (!shown) continue;
    if (auto* rect = mark->GetComponent<platform::RectTransform>())
      rect->anchoredPosition = MapPosition(car->transform().position());
  }
}

}  // namespace pitlane
