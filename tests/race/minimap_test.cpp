#include "race/minimap.h"

#include <cmath>

#include <gtest/gtest.h>

#include "race/race_world.h"

namespace pitlane {
namespace {

using platform::GameObject;
using race_testing::RaceWorld;

Minimap* AddMap(RaceWorld& world, int player) {
  GameObject* map = world.scene->CreateObject("Minimap", world.engine.Find("Canvas_MainMenu"));
  map->AddComponent<platform::RectTransform>()->sizeDelta = {220.0f, 160.0f};
  auto* minimap = map->AddComponent<Minimap>();
  minimap->player = player;
  return minimap;
}

TEST(Minimap, TheRouteFillsTheMapAndEveryCarIsADotWithThePlayersOnTop) {
  for (int players : {1, 2}) {
    SCOPED_TRACE(players);
    RaceWorld world;
    TrackRoute& route = *race_testing::AddLoopRoute(world);
    Minimap& map = *AddMap(world, players);
    world.Choose("Arcade", players);
    world.Open();
    world.Step(5);
    ASSERT_TRUE(map.built());

    // The route's far corners reach the map's edges, less the padding, keeping its shape:
    // 70 by 40 units in a map of 220 by 160.
    const platform::Vec2 low = map.MapPosition({-30.0f, 0.0f, 0.0f});
    const platform::Vec2 high = map.MapPosition({40.0f, 0.0f, 40.0f});
    const float room = 220.0f - 2.0f * map.padding - map.lineWidth;
    EXPECT_NEAR(high.x - low.x, room, 0.01f);
    EXPECT_NEAR((high.y - low.y) / (high.x - low.x), 40.0f / 70.0f, 1e-4f);
    EXPECT_NEAR(low.x + high.x, 0.0f, 0.01f) << "centred";
    EXPECT_GT(high.y, low.y) << "north up";
    (void)route;

    // A dot per car, where the car is; the players' larger; this map's player on top.
    const GameObject* parent = &map.gameObject();
    const auto& children = parent->transform().children();
    for (int slot = 0; slot < 4; ++slot) {
      const GameObject* dot = map.dot(slot);
      ASSERT_NE(dot, nullptr) << slot;
      const bool human = slot < players;
      EXPECT_EQ(dot->GetComponent<platform::RectTransform>()->sizeDelta.x,
                human ? map.playerDotSize : map.dotSize);
      const platform::Vec2 at = dot->GetComponent<platform::RectTransform>()->anchoredPosition;
      const platform::Vec2 car = map.MapPosition(world.Car(slot)->transform().position());
      EXPECT_NEAR(glm::distance(at, car), 0.0f, 1e-3f);
    }
    EXPECT_EQ(children.back(), players == 2 ? map.dot(1) : map.dot(0));

    // A car that left play leaves the map; one that moves takes its dot along.
    world.Car(3)->gameObject().SetActive(false);
    world.Car(2)->transform().SetPosition({10.0f, 0.16f, 20.0f});
    world.Step();
    EXPECT_FALSE(map.dot(3)->activeSelf());
    EXPECT_NEAR(glm::distance(map.dot(2)->GetComponent<platform::RectTransform>()->anchoredPosition,
                              map.MapPosition({10.0f, 0.0f, 20.0f})),
                0.0f, 0.5f);
  }
}

}  // namespace
}  // namespace pitlane
