/*
 * Loads scenes from a fixture content folder through a real engine and checks the objects, field
 * values, references, template instances and data assets that come out, or the error when a file
 * is bad. The component and asset types here describe their fields to a visitor, and the fixture
 * registers them before setting the content root. LoadNow finishes within the call, while the
 * other loads need RunFrame to move on or take effect.
 */
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/fields.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/scene_manager.h"
#include "platform/type_registry.h"

namespace pitlane::platform {
namespace {

struct ProbeRow {
  std::string name;
  std::vector<int> values;
  void Fields(FieldVisitor& v) {
    v("name", name);
    v("values", values);
  }
};

class ProbeAsset final : public Object {
  PITLANE_TYPE(ProbeAsset)

 public:
  float speed = 0.0f;
  std::vector<ProbeRow> rows;
  void Fields(FieldVisitor& v) override {
    v("speed", speed);
    v("rows", rows);
  }
};

// Carries many kinds of field for the loader to fill. The names passed to the visitor matter:
// scene files use them, and load errors quote them after the type name, as in "Probe.count".
class Probe final : public Component {
  PITLANE_TYPE(Probe)

 public:
  std::string label;
  int count = 0;
  Ref<GameObject> target;
  Ref<Probe> other;
  Ref<GameObject> prop;
  Ref<ProbeAsset> settingsAsset;
  Color color{1.0f};
  Quat turn{1, 0, 0, 0};
  ResponseCurve curve;
  LayerMask mask;
  KeyCode key = KeyCode::None;
  std::vector<int> numbers;
  // Not passed to the visitor, so only Awake sets it. It is true for any probe whose label is not
  // "manager"; for the manager it is true only if target was already linked when Awake ran.
  bool awokeWithTarget = false;

  void Fields(FieldVisitor& v) override {
    v("label", label);
    v("count", count);
    v("target", target);
    v("other", other);
    v("prop", prop);
    v("settingsAsset", settingsAsset);
    v("color", color);
    v("turn", turn);
    v("curve", curve);
    v("mask", mask);
    v("key", key);
    v("numbers", numbers);
  }
  // References are linked before any Awake runs.
  void Awake() override { awokeWithTarget = label != "manager" || static_cast<bool>(target); }
};

class SceneLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetQuiet(true);
    engine.types().RegisterComponent<Probe>();
    engine.types().RegisterAsset<ProbeAsset>();
    ASSERT_TRUE(
        engine.scenes().SetContentRoot(PITLANE_SOURCE_DIR "/tests/platform/fixtures/content"));
  }
  void TearDown() override { Log::SetQuiet(false); }

  // Returns "(loaded)" for a load that succeeds, so a bad file that is accepted fails the fragment
  // search and that text shows in the output.
  std::string LoadError(const std::string& scene) {
    Result<Scene*> result = engine.scenes().LoadNow(scene);
    return result ? std::string("(loaded)") : result.error().message;
  }

  // GoogleTest builds a new fixture for each test, so each one starts with an engine of its own
  // and no scenes from another test.
  Engine engine;
};

TEST_F(SceneLoading, BuildsObjectsFieldsTemplatesAndAssets) {
  Result<Scene*> loaded = engine.scenes().LoadNow("Level");
  ASSERT_TRUE(loaded) << loaded.error().message;
  GameObject* manager = engine.Find("Game_Manager");
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->tag(), "GameController");
  auto* probe = manager->GetComponent<Probe>();
  ASSERT_NE(probe, nullptr);
  EXPECT_TRUE(probe->awokeWithTarget);
  EXPECT_EQ(probe->target.get(), engine.Find("Checkpoint_1"));
  EXPECT_EQ(engine.Find("Checkpoint_1")->transform().position(), Vec3(1, 2, 8));
  EXPECT_NEAR(probe->color.a, 128 / 255.0f, 1e-6f);
  // Checked by what the rotation does, forward must turn to +x, because a quaternion and its
  // negative stand for the same turn.
  EXPECT_NEAR((probe->turn * kForward).x, 1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(probe->curve.Evaluate(0.5f), 1.0f);
  EXPECT_TRUE(probe->mask.Contains(8));
  EXPECT_FALSE(probe->mask.Contains(1));
  EXPECT_EQ(probe->key, KeyCode::UpArrow);
  EXPECT_EQ(probe->numbers, (std::vector<int>{1, 2, 3}));
  ASSERT_TRUE(probe->settingsAsset);
  EXPECT_FLOAT_EQ(probe->settingsAsset->speed, 2.5f);
  ASSERT_EQ(probe->settingsAsset->rows.size(), 2u);
  EXPECT_EQ(probe->settingsAsset->rows[1].values, (std::vector<int>{3}));
  // A template reference points at the template itself, which never runs.
  ASSERT_TRUE(probe->prop);
  EXPECT_EQ(probe->prop->scene(), &engine.templates());
  EXPECT_EQ(engine.FindAllWithTag("Obstacle").size(), 1u);
  // A template instance: overrides applied, internal references pointing into the copy.
  GameObject* cone = engine.Find("Cone_A");
  ASSERT_NE(cone, nullptr);
  EXPECT_EQ(cone->GetComponent<Probe>()->label, "coneA");
  EXPECT_EQ(cone->GetComponent<Probe>()->target.get(), cone->transform().Find("Tip"));
  EXPECT_EQ(cone->transform().Find("Tip")->transform().position(), Vec3(4, 1, 0));
  // Inactive objects are built but not found.
  EXPECT_EQ(engine.Find("Hidden"), nullptr);
  EXPECT_NE(engine.Find("Track")->transform().Find("Hidden"), nullptr);
}

TEST_F(SceneLoading, BadFilesNameTheFileThePlaceAndTheField) {
  // Every fragment must occur in the scene's message; the rest of the wording is free. The last
  // entry points at a scene that does load as "Start", but a path is not a name in the build list,
  // so it is refused.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"Broken", {"scenes/Broken.json", "line 3", "syntax error"}},
      {"UnknownType", {"scenes/UnknownType.json", "Root/Thing", "type", "NoSuchThing"}},
      {"UnknownField", {"scenes/UnknownField.json", "Root", "Probe", "lable"}},
      {"MissingRef", {"scenes/MissingRef.json", "Probe.target", "Nowhere/Else"}},
      {"WrongRefType", {"scenes/WrongRefType.json", "Probe.other", "Plain"}},
      {"BadValue", {"scenes/BadValue.json", "Probe.count", "whole number", "seven"}},
      {"BadTemplate", {"scenes/BadTemplate.json", "template", "etc/passwd"}},
      {"BadTemplateField", {"templates/props/Crate.json", "Crate", "Probe.count", "1.5"}},
      {"BadData", {"data/BrokenData.json", "line 3", "syntax error"}},
      {"Secret", {"Secret", "not in the build list"}},
      {"../scenes/Start", {"not in the build list"}},
  };
  for (const auto& [scene, fragments] : cases) {
    const std::string message = LoadError(scene);
    for (const std::string& fragment : fragments)
      EXPECT_NE(message.find(fragment), std::string::npos) << scene << ": " << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
  // Nothing of a failed load stays behind.
  EXPECT_TRUE(engine.loadedScenes().empty());
}

TEST_F(SceneLoading, BackgroundLoadHoldsAtNinetyPercentUntilReleased) {
  ASSERT_TRUE(engine.scenes().LoadNow("Start"));
  std::shared_ptr<AsyncLoad> load = engine.scenes().LoadAsync("Level", LoadMode::Additive);
  // The hold is set before any frame runs after the request, so the load has no chance to activate
  // first.
  load->SetAllowSceneActivation(false);
  // A wall-clock limit, since the loading goes on outside the frames and its length varies by
  // machine; a stuck load then fails the checks below instead of hanging the run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (load->progress() < 0.9f && std::chrono::steady_clock::now() < deadline) {
    engine.RunFrame(1.0f / 60.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Frames beyond the one that reached 0.9 show that the load stays held and is not just slow to
  // activate.
  for (int i = 0; i < 5; ++i) engine.RunFrame(1.0f / 60.0f);
  EXPECT_EQ(load->progress(), 0.9f);
  EXPECT_FALSE(load->isDone());
  EXPECT_EQ(engine.Find("Game_Manager"), nullptr);

  load->SetAllowSceneActivation(true);
  engine.RunFrame(1.0f / 60.0f);
  EXPECT_TRUE(load->isDone());
  EXPECT_EQ(load->progress(), 1.0f);
  EXPECT_NE(engine.Find("Game_Manager"), nullptr);
  // Additive: the first scene is still there.
  EXPECT_NE(engine.Find("Keeper"), nullptr);
  EXPECT_EQ(engine.loadedScenes().size(), 2u);
}

TEST_F(SceneLoading, SingleLoadReplacesScenesButKeepsKeepAliveObjects) {
  ASSERT_TRUE(engine.scenes().LoadNow("Start"));
  GameObject* keeper = engine.Find("Keeper");
  engine.KeepAlive(*keeper);
  ASSERT_TRUE(engine.scenes().Load("Level"));  // deferred to the end of the frame
  EXPECT_EQ(engine.Find("Game_Manager"), nullptr);
  engine.RunFrame(1.0f / 60.0f);
  EXPECT_NE(engine.Find("Game_Manager"), nullptr);
  // Comparing pointers shows the very same object survived, rather than a new one built under the
  // same name.
  EXPECT_EQ(engine.Find("Keeper"), keeper);
  // The kept object outlives its scene, yet the place where it now lives does not count as a
  // loaded scene.
  EXPECT_EQ(engine.loadedScenes().size(), 1u);
  EXPECT_EQ(engine.activeScene()->name(), "Level");
  EXPECT_EQ(engine.activeScene()->buildIndex(), 1);
  // By build index too, and refused outside the list.
  EXPECT_FALSE(engine.scenes().Load(99));
  EXPECT_TRUE(engine.scenes().LoadNow(0));
  EXPECT_EQ(engine.activeScene()->name(), "Start");
}

TEST_F(SceneLoading, FailedBackgroundLoadIsReported) {
  std::shared_ptr<AsyncLoad> load = engine.scenes().LoadAsync("UnknownField");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Waits on isDone rather than on progress, because a failed load must count as done too.
  while (!load->isDone() && std::chrono::steady_clock::now() < deadline) {
    engine.RunFrame(1.0f / 60.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(load->failed());
  EXPECT_NE(load->error().find("lable"), std::string::npos);
  EXPECT_TRUE(engine.scenes().hadError());
  // A scene outside the build list fails in the call itself; no frame runs before this check.
  EXPECT_TRUE(engine.scenes().LoadAsync("Secret")->failed());
}

}  // namespace
}  // namespace pitlane::platform
