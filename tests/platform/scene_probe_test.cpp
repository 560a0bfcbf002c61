/*
 * Checks a probe that picks one named object out of scene text without loading the scene. A table
 * of small texts first pins down its three outcomes: found, absent, or an error when the text
 * leaves doubt. The second test then runs the probe on the scenes in the build list, feeds the
 * reduced document it returns to the scene loader, and compares the route built from it with the
 * one in a fully loaded scene.
 */
#include "platform/scene_probe.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/track_route.h"
#include "app/game_run.h"
#include "platform/content_file.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/scene_loader.h"
#include "platform/scene_manager.h"

namespace pitlane::platform {
namespace {

TEST(SceneProbe, TellsAnObjectFoundAbsentOrUnsure) {
  // The answers map onto the result as follows: kFound is a value holding a document, kAbsent is a
  // value whose document is empty, and kUnsure is an error.
  enum Answer { kFound, kAbsent, kUnsure };
  struct Case {
    const char* what;
    std::string text;
    Answer answer;
  };
  const std::vector<Case> cases = {
      {"a top-level object among others, with nested lists and strings holding brackets",
       R"({"objects": [{"name": "A", "components": [{"type": "X", "v": [[1, 2], [3, 4]]}]},
          {"name": "Route", "position": [1, 2, 3], "s": "]}{\"x"},
          {"name": "B", "children": [{"name": "C"}]}]})",
       kFound},
      {"no such object and no template", R"({"objects": [{"name": "A"}]})", kAbsent},
      {"no such object, but a template could bring it",
       R"({"objects": [{"name": "A", "template": "cars/Car"}]})", kUnsure},
      {"named twice: also a reference", R"({"objects": [{"name": "Route"},
          {"name": "B", "components": [{"type": "X", "r": {"ref": "Route"}}]}]})",
       kUnsure},
      {"a nested object of that name",
       R"({"objects": [{"name": "A", "children": [{"name": "Route"}]}]})", kUnsure},
      {"the name only as a value", R"({"objects": [{"name": "A", "label": "Route"}]})", kUnsure},
      {"not a scene", R"(["Route"])", kUnsure},
      {"cut short", R"({"objects": [{"name": "Route")", kUnsure},
  };
  for (const Case& c : cases) {
    const Result<SceneProbe> probe = ProbeSceneObject(c.text, "Route", "test.json");
    switch (c.answer) {
      case kFound:
        ASSERT_TRUE(probe) << c.what << ": " << probe.error().message;
        ASSERT_TRUE(probe->document) << c.what;
        // The document keeps the shape of a scene, an "objects" list, but holds the named object
        // alone, so the loader can build it like any scene file.
        EXPECT_EQ((*probe->document)["objects"].size(), 1u) << c.what;
        EXPECT_EQ((*probe->document)["objects"][0],
                  nlohmann::json::parse(R"({"name": "Route", "position": [1, 2, 3],
                                            "s": "]}{\"x"})"))
            << c.what;
        break;
      case kAbsent:
        ASSERT_TRUE(probe) << c.what << ": " << probe.error().message;
        EXPECT_FALSE(probe->document) << c.what;
        break;
      case kUnsure:
        EXPECT_FALSE(probe) << c.what;
        break;
    }
  }
}

// Every shipped track: the route object alone, built by the loader, is the route of the whole
// scene loaded as a race loads it.
TEST(SceneProbe, ATracksRouteAloneIsTheRouteOfTheWholeTrack) {
  Log::SetQuiet(true);
  app::RunOptions options;
  options.scratchSettings = true;
  options.content = std::filesystem::path(PITLANE_SOURCE_DIR) / "content";
  int tracks = 0;
  auto made = app::MakeGameEngine(options);
  ASSERT_TRUE(made);
  for (const std::string& scene : (*made)->scenes().buildList()) {
    const std::string file = "scenes/" + scene + ".json";
    Result<std::string> text = ReadContentFile(options.content / file, file);
    ASSERT_TRUE(text) << file;
    Result<SceneProbe> probe = ProbeSceneObject(*text, "Track_Path", file);
    // The whole scene gets an engine of its own in each pass, so Find cannot pick up the route
    // built alone in the shared engine.
    auto whole = app::MakeGameEngine(options);
    ASSERT_TRUE(whole && (*whole)->scenes().LoadNow(scene)) << scene;
    GameObject* path = (*whole)->Find("Track_Path");
    // Another scene may leave the probe unsure (the listing then loads it whole); a track never.
    if (!probe) {
      // Unsure is acceptable only where the loaded scene has no Track_Path; a track that the probe
      // gives up on fails here.
      EXPECT_EQ(path, nullptr) << probe.error().message;
      continue;
    }
    if (!probe->document) {
      EXPECT_EQ(path, nullptr) << scene;
      continue;
    }
    ASSERT_NE(path, nullptr) << scene;
    PreparedFiles files;
    // The key must be the same path that BuildScene is given below, as that is how the prepared
    // document is matched to the scene. The move empties the probe's copy, which is not read
    // again.
    files.documents.emplace(file, std::move(*probe->document));
    Scene& alone = (*made)->CreateScene("Route of " + scene);
    SceneLoader loader(**made, (*made)->scenes(), files);
    ASSERT_TRUE(loader.BuildScene(file, alone)) << scene;
    ASSERT_EQ(alone.objects().size(), 1u);
    const auto* route = alone.objects().front()->GetComponent<TrackRoute>();
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->length(), path->GetComponent<TrackRoute>()->length()) << scene;
    // Two routes of length zero would also compare equal, so the length must be a real one too.
    EXPECT_GT(route->length(), 10.0f) << scene;
    (*made)->UnloadScene(alone);
    ++tracks;
  }
  // Scenes without a route are skipped above, so this count keeps the test from passing with
  // nothing compared.
  EXPECT_GE(tracks, 6);
  Log::SetQuiet(false);
}

}  // namespace
}  // namespace pitlane::platform
