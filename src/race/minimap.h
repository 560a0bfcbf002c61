#pragma once

#include <vector>

#include "platform/component.h"
#include "platform/fields.h"
#include "platform/math.h"
#include "platform/ui.h"

namespace pitlane {

class Game_Manager;
class TrackRoute;

// A small map of the track, drawn from the route, with every car of the race as a dot: the
// players' dots larger and ringed, in their own colours, this map's player on top. The map
// fills its object's rect (north up: world +z up, +x right), keeping the track's shape. Built
// once the race is set up, from widgets of its own under its object; each frame only moves the
// dots. It reads the race and changes nothing in it.
class Minimap final : public platform::Component {
  PITLANE_TYPE(Minimap)

 public:
  // Whose map: 1 or 2.
  int player = 1;
  // Found on "Game_Manager" and "Track_Path" when unset.
  platform::Ref<Game_Manager> gameManager;
  platform::Ref<TrackRoute> route;
  // Straight pieces the route is drawn with.
  int segments = 96;
  // Canvas units.
  float lineWidth = 7.0f;
  float padding = 14.0f;
  float dotSize = 11.0f;
  float playerDotSize = 17.0f;
  platform::Color roadColor{0.93f, 0.94f, 0.97f, 0.92f};
  platform::Color edgeColor{0.04f, 0.05f, 0.08f, 0.7f};
  platform::Color lineColor{1.0f, 0.82f, 0.1f, 1.0f};
  platform::Color player1Color{1.0f, 0.76f, 0.1f, 1.0f};
  platform::Color player2Color{0.25f, 0.82f, 1.0f, 1.0f};
  platform::Color computerColor{0.95f, 0.32f, 0.27f, 1.0f};

  void Fields(platform::FieldVisitor& v) override;
  void Start() override;
  void Update() override;

  // Where a world position lies on the map, canvas units from the map's centre.
  platform::Vec2 MapPosition(const platform::Vec3& world) const;
  bool built() const { return built_; }
  // The dot of car slot `slot`; null for an empty slot or before the map is built.
  const platform::GameObject* dot(int slot) const;

 private:
  void Build();
  platform::GameObject* AddMark(const char* name, platform::Vec2 at, platform::Vec2 size,
                                float degrees, const platform::Color& color, float radius,
                                float border);

  bool built_ = false;
  platform::Vec2 centre_{0.0f};
  float scale_ = 1.0f;
  // Per car slot.
  std::vector<platform::Ref<platform::GameObject>> dots_;
};

}  // namespace pitlane
