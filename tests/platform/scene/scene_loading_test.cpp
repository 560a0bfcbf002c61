/*
 * Loads JSON scenes through an Engine and checks both what gets built and what the error message
 * says when content is bad. A component and an asset defined here act as the test payload: their
 * Fields methods hand named members to the loader, so the tests can compare the members with the
 * files or look for the member's name in an error. The first fixture reads a checked-in content
 * folder and covers immediate, deferred and background loads. The second writes its own folder for
 * each test and points the engine at it only when a load is requested, so files must be written
 * before LoadError is called. Types must be registered before a scene that mentions them is
 * loaded, which both fixtures do in SetUp.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/engine.h"
#include "platform/input/input.h"
#include "platform/scene/fields.h"
#include "platform/scene/scene_manager.h"
#include "platform/scene/type_registry.h"

namespace pitlane::platform {
namespace {

// Plain value type without the Object base, so its Fields is not an override. It puts a list
// inside a list of structs, which makes the visitor recurse two levels through ProbeAsset::rows.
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

// One member for each kind of value the tests load: text, numbers, object, component, template and
// asset references, colour, rotation, curve, mask, key and list. The strings given to the visitor
// are the keys used in the JSON and they reappear in messages as "Probe.count" or "Probe.target",
// so renaming one breaks the fixtures and the expected fragments together.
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
  // Left out of Fields, so content cannot set it; Awake is its only writer. With label "manager"
  // it becomes true only if target is already linked, and with another label it is true
  // regardless, so only the manager's value proves anything about the order.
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
  // Quiet mode is set on Log itself and not on the engine, so it outlives this fixture's Engine
  // and TearDown has to switch it back. A failed ASSERT here makes the framework skip the test
  // body, so no test runs against a missing content folder.
  void SetUp() override {
    Log::SetQuiet(true);
    engine.types().RegisterComponent<Probe>();
    engine.types().RegisterAsset<ProbeAsset>();
    ASSERT_TRUE(
        engine.scenes().SetContentRoot(PITLANE_SOURCE_DIR "/tests/platform/fixtures/content"));
  }
  void TearDown() override { Log::SetQuiet(false); }

  // Success comes back as the text "(loaded)", which contains none of the expected fragments. A
  // bad file that loads by mistake therefore fails the fragment checks and shows up in their
  // output.
  std::string LoadError(const std::string& scene) {
    Result<Scene*> result = engine.scenes().LoadNow(scene);
    return result ? std::string("(loaded)") : result.error().message;
  }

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
  // The tolerance is tight enough to tell 128/255, about 0.50196, from a plain 0.5.
  EXPECT_NEAR(probe->color.a, 128 / 255.0f, 1e-6f);
  // Checks the effect of the rotation instead of its four numbers, because a quaternion and its
  // negation describe the same turn. Forward ending up on +x means a quarter turn.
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
  // Comparing the owning scene tells the template from an instance of it, which would belong to
  // the loaded scene.
  EXPECT_EQ(probe->prop->scene(), &engine.templates());
  EXPECT_EQ(engine.FindAllWithTag("Obstacle").size(), 1u);
  // A template instance: overrides applied, internal references pointing into the copy.
  GameObject* cone = engine.Find("Cone_A");
  ASSERT_NE(cone, nullptr);
  EXPECT_EQ(cone->GetComponent<Probe>()->label, "coneA");
  // Compared by pointer: the template has a child of its own with this name, so a link left
  // pointing at the original would have the right name and still fail here.
  EXPECT_EQ(cone->GetComponent<Probe>()->target.get(), cone->transform().Find("Tip"));
  EXPECT_EQ(cone->transform().Find("Tip")->transform().position(), Vec3(4, 1, 0));
  // Inactive objects are built but not found.
  EXPECT_EQ(engine.Find("Hidden"), nullptr);
  // Going through the parent's transform reaches the inactive child, which proves that the null
  // above means hidden from the search and not missing.
  EXPECT_NE(engine.Find("Track")->transform().Find("Hidden"), nullptr);
}

TEST_F(SceneLoading, BadFilesNameTheFileThePlaceAndTheField) {
  // Each entry is a scene to load and the fragments its one message must contain. When the fault
  // sits in a template or data file, the expected path is that file and not the scene that refers
  // to it.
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
  // The cases share one engine, so the empty scene list checked after the loop covers what all of
  // these failed loads left behind.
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
  // Must come before the first RunFrame. Activation is otherwise allowed, and a load whose reads
  // finish quickly could go live before the test sees it waiting.
  load->SetAllowSceneActivation(false);
  // A steady clock is immune to changes of the system time. The limit turns a stuck load into
  // failed checks below instead of a test that hangs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (load->progress() < 0.9f && std::chrono::steady_clock::now() < deadline) {
    engine.RunFrame(1.0f / 60.0f);
    // Gives the worker thread time to read; without the pause the loop would just spin through
    // frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Reaching 0.9 once could be a passing state. Five more frames would let a load that ignores the
  // hold activate, and the checks below would catch it.
  for (int i = 0; i < 5; ++i) engine.RunFrame(1.0f / 60.0f);
  EXPECT_EQ(load->progress(), 0.9f);
  EXPECT_FALSE(load->isDone());
  EXPECT_EQ(engine.Find("Game_Manager"), nullptr);

  load->SetAllowSceneActivation(true);
  // A single frame has to be enough, since the reading is already done and only the activation is
  // left.
  engine.RunFrame(1.0f / 60.0f);
  EXPECT_TRUE(load->isDone());
  EXPECT_EQ(load->progress(), 1.0f);
  EXPECT_NE(engine.Find("Game_Manager"), nullptr);
  // Additive: the first scene is still there.
  EXPECT_NE(engine.Find("Keeper"), nullptr);
  EXPECT_EQ(engine.loadedScenes().size(), 2u);
}

// The browser has no worker thread: the files are read on the main thread, one at the end of
// each frame, so the loading page still sees the progress grow while the game keeps drawing.
TEST_F(SceneLoading, WithoutThreadsALoadReadsOneFileAFrameAndShowsItsProgress) {
  // Has to be switched off before LoadAsync, so that the load starts without a worker.
  engine.scenes().SetBackgroundThreads(false);
  ASSERT_TRUE(engine.scenes().LoadNow("Start"));
  std::shared_ptr<AsyncLoad> load = engine.scenes().LoadAsync("Level", LoadMode::Additive);
  load->SetAllowSceneActivation(false);
  // The first sample is taken before any frame runs, so it shows that LoadAsync itself reads
  // nothing.
  std::vector<float> seen{load->progress()};
  // Progress comes from RunFrame alone here, so counting frames is enough to bound the loop and
  // neither a clock nor a sleep is needed.
  for (int frame = 0; frame < 50 && seen.back() < 0.9f; ++frame) {
    engine.RunFrame(1.0f / 60.0f);
    seen.push_back(load->progress());
  }
  // The scene, its templates and its data asset: several frames, each a step up.
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen.front(), 0.0f);
  // Leaves out the last sample, which is compared with 0.9 on its own. With four samples, indexes
  // 1 and 2 must each rise and stay below 0.9, and index 3 must equal it.
  for (std::size_t i = 1; i + 1 < seen.size(); ++i) {
    EXPECT_GT(seen[i], seen[i - 1]);
    EXPECT_LT(seen[i], 0.9f);
  }
  EXPECT_EQ(seen.back(), 0.9f);
  EXPECT_EQ(engine.Find("Game_Manager"), nullptr);
  load->SetAllowSceneActivation(true);
  engine.RunFrame(1.0f / 60.0f);
  EXPECT_TRUE(load->isDone());
  ASSERT_NE(engine.Find("Game_Manager"), nullptr);
  EXPECT_TRUE(engine.Find("Game_Manager")->GetComponent<Probe>()->settingsAsset);

  // A broken file ends the load with its message, as with a worker; a headless run's wait for
  // the reads returns at once with everything read.
  std::shared_ptr<AsyncLoad> broken = engine.scenes().LoadAsync("UnknownField");
  // Even a broken file reaches 0.9, because that value only says the reading is over. The failure
  // becomes visible in the next RunFrame, so the order of these checks matters.
  engine.scenes().FinishBackgroundReads();
  EXPECT_EQ(broken->progress(), 0.9f);
  engine.RunFrame(1.0f / 60.0f);
  EXPECT_TRUE(broken->failed());
  EXPECT_NE(broken->error().find("lable"), std::string::npos);
}

TEST_F(SceneLoading, SingleLoadReplacesScenesButKeepsKeepAliveObjects) {
  ASSERT_TRUE(engine.scenes().LoadNow("Start"));
  GameObject* keeper = engine.Find("Keeper");
  engine.KeepAlive(*keeper);
  // The result only says that the request was accepted. The new scene must stay out of reach until
  // the frame below has run, which the next check confirms.
  ASSERT_TRUE(engine.scenes().Load("Level"));  // deferred to the end of the frame
  EXPECT_EQ(engine.Find("Game_Manager"), nullptr);
  engine.RunFrame(1.0f / 60.0f);
  EXPECT_NE(engine.Find("Game_Manager"), nullptr);
  // Comparing with the old pointer shows that the same object survived, and not that a new one
  // with the same name was built.
  EXPECT_EQ(engine.Find("Keeper"), keeper);
  // Still one, although Keeper has outlived the scene it came from: whatever holds kept objects is
  // not counted as a loaded scene.
  EXPECT_EQ(engine.loadedScenes().size(), 1u);
  EXPECT_EQ(engine.activeScene()->name(), "Level");
  // Indexes start at zero: Level is 1 here, and LoadNow(0) below brings back Start.
  EXPECT_EQ(engine.activeScene()->buildIndex(), 1);
  // By build index too, and refused outside the list.
  EXPECT_FALSE(engine.scenes().Load(99));
  EXPECT_TRUE(engine.scenes().LoadNow(0));
  EXPECT_EQ(engine.activeScene()->name(), "Start");
}

TEST_F(SceneLoading, FailedBackgroundLoadIsReported) {
  std::shared_ptr<AsyncLoad> load = engine.scenes().LoadAsync("UnknownField");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Waits on isDone and not on progress, because a failed load never gets to activate. If it does
  // not end within ten seconds, the failed() check reports it.
  while (!load->isDone() && std::chrono::steady_clock::now() < deadline) {
    engine.RunFrame(1.0f / 60.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(load->failed());
  EXPECT_NE(load->error().find("lable"), std::string::npos);
  EXPECT_TRUE(engine.scenes().hadError());
  // No frame runs in between, so a name outside the build list must fail at once, and through a
  // usable handle instead of a null one.
  EXPECT_TRUE(engine.scenes().LoadAsync("Secret")->failed());
}

}  // namespace
}  // namespace pitlane::platform

namespace pitlane::platform {
namespace {

namespace fs = std::filesystem;

// A content folder written by the test: what a modder could hand the game.
class HostileContent : public ::testing::Test {
 protected:
  // The test name and process id in the folder name keep tests that run in parallel apart, and
  // remove_all clears leftovers of an earlier run that had the same id. The engine is not given
  // the folder yet, because its files are written by the test body.
  void SetUp() override {
    Log::SetQuiet(true);
    engine.types().RegisterComponent<Probe>();
    engine.types().RegisterAsset<ProbeAsset>();
    root_ = fs::path(testing::TempDir()) /
            ("pitlane-hostile-" +
             std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
             std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "scenes");
    fs::create_directories(root_ / "templates");
  }
  // remove_all deletes symbolic links without following them, so the device and the outside folder
  // that some tests link to are left alone.
  void TearDown() override {
    fs::remove_all(root_);
    Log::SetQuiet(false);
  }
  // Replaces a file that already exists, which lets the loops below reuse scenes/Case.json. The
  // temporary stream closes at the end of the statement, so the text is on disk before a load can
  // start. Binary mode keeps the bytes as given.
  void Write(const std::string& relative, const std::string& text) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << text;
  }
  // Loads the scene of the given text (or of files written before) and gives the message.
  std::string LoadError(const std::string& scene) {
    // Set again on every call, since tests change build.json between loads. A refused root returns
    // its message in the same form as a failed load, so callers need not know which step failed.
    Status root = engine.scenes().SetContentRoot(root_);
    if (!root) return root.error().message;
    Result<Scene*> result = engine.scenes().LoadNow(scene);
    return result ? std::string("(loaded)") : result.error().message;
  }

  fs::path root_;
  Engine engine;
};

// Nested(3) gives "[[[]]]". The depth must not be negative, since it is converted to an unsigned
// length.
std::string Nested(int depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST_F(HostileContent, EachEndsInOneShortMessageNamingTheFile) {
  // Templates that each hold ten copies of the one below: a million objects from 60 lines.
  Write("templates/Grow0.json", R"({"name": "Leaf"})");
  // Each level counts one object plus ten copies of the level below: 1, 11, 111 and so on. Grow5
  // comes to 111111, under the limit of 200000 named in the expected message, and Grow6 to
  // 1111111, so six is the first level that crosses it.
  for (int level = 1; level <= 6; ++level) {
    std::string children;
    for (int i = 0; i < 10; ++i)
      children +=
          std::string(i ? ", " : "") + "{\"template\": \"Grow" + std::to_string(level - 1) + "\"}";
    Write("templates/Grow" + std::to_string(level) + ".json",
          R"({"name": "Level", "children": [)" + children + "]}");
  }
  // A chain of templates each instancing the next, deeper than any real content.
  for (int link = 0; link < 60; ++link)
    Write("templates/Chain" + std::to_string(link) + ".json",
          R"({"name": "Link", "children": [{"template": "Chain)" + std::to_string(link + 1) +
              "\"}]}");
  // Ends the chain with a valid file, so a missing template cannot be the cause of the error. The
  // chain holds only 61 objects, far from the object limit, which leaves the depth limit as the
  // one to trip.
  Write("templates/Chain60.json", R"({"name": "End"})");
  // Long enough that a message quoting the value in full would break the 400 character bound
  // checked for every case.
  const std::string longText(20000, 'x');
  struct Case {
    const char* name;
    std::string scene;  // the text of scenes/Case.json
    std::vector<std::string> fragments;
  };
  // Takes one or more "key": value pairs without a trailing comma, because they are pasted in
  // right before the closing brace.
  const auto object = [](const std::string& fields) {
    return R"({"objects": [{"name": "Thing", )" + fields + "}]}";
  };
  const auto probe = [&](const std::string& fields) {
    return object(R"("components": [{"type": "Probe", )" + fields + "}]");
  };
  // The numbers sit just past a limit or would wrap to something plausible. 1e400 exceeds a
  // double, while 1e39 fits a double but not a float. 4294967304 is 2^32 + 8 and would become
  // layer 8; 4294967297 is 2^32 + 1 and would become 1. 18446744073709551615 is 2^64 - 1 and would
  // turn into -1, and 2147483648 is one more than a signed 32-bit integer can hold.
  const std::vector<Case> cases = {
      {"number too large for a double",
       object(R"("position": [1e400, 0, 0])"),
       {"scenes/Case.json", "number"}},
      {"deep nesting",
       R"({"objects": )" + Nested(100000) + "}",
       {"scenes/Case.json", "nest deeper than 128"}},
      {"deep nesting in a value",
       probe(R"("label": )" + Nested(5000)),
       {"scenes/Case.json", "nest deeper"}},
      {"float that overflows to infinity",
       object(R"("position": [1e39, 0, 0])"),
       {"scenes/Case.json", "position", "1e+39"}},
      {"float field that overflows",
       probe(R"("count": 1, "color": [1e300, 0, 0, 1])"),
       {"scenes/Case.json", "Probe.color"}},
      {"layer that would wrap to 8",
       object(R"("layer": 4294967304)"),
       {"scenes/Case.json", "layer", "4294967304"}},
      {"whole number that would wrap",
       probe(R"("count": 18446744073709551615)"),
       {"scenes/Case.json", "Probe.count"}},
      {"whole number just past 32 bits",
       probe(R"("count": 2147483648)"),
       {"scenes/Case.json", "Probe.count"}},
      {"layer list that would wrap", probe(R"("mask": [4294967297])"), {"Probe.mask"}},
      {"exponential templates",
       object(R"("children": [{"template": "Grow6"}])"),
       {"templates/Grow6.json", "200000 objects"}},
      {"template chain",
       object(R"("children": [{"template": "Chain0"}])"),
       {"Chain", "more than 32 deep"}},
      {"long value", probe(R"("count": ")" + longText + "\""), {"Probe.count", "..."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("build.json", R"({"scenes": ["Case"]})");
    Write("scenes/Case.json", c.scene);
    const std::string message = LoadError("Case");
    for (const std::string& fragment : c.fragments)
      EXPECT_NE(message.find(fragment), std::string::npos) << message.substr(0, 400);
    EXPECT_EQ(message.find('\n'), std::string::npos);
    // An exact bound keeps hostile text from flooding the log; the output is cut for the same
    // reason, as a message that fails here is long by definition.
    EXPECT_LT(message.size(), 400u) << message.substr(0, 400);
  }
}

TEST_F(HostileContent, FilesThatAreNoPlainFilesAreRefused) {
  Write("build.json", R"({"scenes": ["Folder", "Fifo", "Device", "UsesFolder"]})");
  fs::create_directories(root_ / "scenes" / "Folder.json");
  // Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
  // does here. The loader has to look at the file type first, or this test hangs.
  ASSERT_EQ(mkfifo((root_ / "scenes" / "Fifo.json").c_str(), 0600), 0);
  // This device yields zeros without end, so reading it to the end would never finish. Its case
  // expects only the file name, because either its type or its target is reason enough to refuse
  // it.
  fs::create_symlink("/dev/zero", root_ / "scenes" / "Device.json");
  fs::create_directories(root_ / "templates" / "Dir.json");
  // Reaches the folder through a reference, so the same check is exercised for templates and not
  // just for scene files.
  Write("scenes/UsesFolder.json", R"({"objects": [{"template": "Dir"}]})");
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"Folder", {"scenes/Folder.json", "folder"}},
      {"Fifo", {"scenes/Fifo.json", "not a regular file"}},  // must not wait for a writer
      // A link to a device, which leads out of the folder too.
      {"Device", {"scenes/Device.json"}},
      {"UsesFolder", {"templates/Dir.json", "folder"}},
  };
  for (const auto& [scene, fragments] : cases) {
    SCOPED_TRACE(scene);
    const std::string message = LoadError(scene);
    for (const std::string& fragment : fragments)
      EXPECT_NE(message.find(fragment), std::string::npos) << message;
  }
  // The build list itself.
  fs::remove(root_ / "build.json");
  // From here on the list cannot be read, so the scene name passed to LoadError no longer matters
  // and the message has to be about build.json.
  fs::create_directories(root_ / "build.json");
  EXPECT_NE(LoadError("Folder").find("build.json: is a folder"), std::string::npos);
  fs::remove_all(root_ / "build.json");
  ASSERT_EQ(mkfifo((root_ / "build.json").c_str(), 0600), 0);
  EXPECT_NE(LoadError("Folder").find("build.json: is not a regular file"), std::string::npos);
}

// Names in content are names, never paths: whatever a modder writes, nothing outside the
// content folder is read, and the message names the file and the field.
TEST_F(HostileContent, NamesThatWouldLeaveTheContentFolderAreRefused) {
  // A sibling of the content folder, so TearDown does not remove it and the last line of the test
  // has to. The checks in between are EXPECTs, which do not return early and skip that cleanup.
  const fs::path outside = root_.parent_path() / (root_.filename().string() + "-outside");
  fs::create_directories(outside);
  // Both outside files are valid content. If a link were followed, the load would succeed or fail
  // for another reason, and the expected refusal would be missing.
  std::ofstream(outside / "Secret.json") << R"({"name": "Stolen"})";
  std::ofstream(outside / "Scene.json") << R"({"objects": []})";
  fs::create_symlink(outside / "Secret.json", root_ / "templates" / "Escape.json");
  fs::create_symlink(outside, root_ / "templates" / "LinkedFolder");
  fs::create_directories(root_ / "data");
  fs::create_symlink(outside / "Secret.json", root_ / "data" / "Escape.json");
  fs::create_symlink(outside, root_ / "data" / "LinkedFolder");
  fs::create_directories(root_ / "sounds");
  fs::create_symlink(outside / "Secret.json", root_ / "sounds" / "Escape.wav");
  fs::create_symlink(outside / "Scene.json", root_ / "scenes" / "Escape.json");

  const std::string longName(300, 'n');
  // The second text is a description for the trace and is not searched for in the message. It also
  // steers the test: the word "link" in it selects the checks for links, so the description of
  // another kind of name must not contain it. The doubled backslash puts a JSON escape in the
  // file, so the NUL appears only once the parser has decoded the name.
  const std::vector<std::pair<std::string, const char*>> names = {
      {"../../outside/Secret", "\"..\""},
      {"/etc/passwd", "absolute"},
      {"props/../../Secret", "\"..\" inside"},
      {std::string("Name\\u0000.json"), "NUL byte"},
      {longName, "very long"},
      {"Escape", "link out of the folder"},
      {"LinkedFolder/Secret", "linked folder"},
  };
  // The field is both a label and the text expected in the message. The builder is a plain
  // function pointer, so its lambdas cannot capture anything.
  struct Kind {
    const char* field;
    std::string (*object)(const std::string& name);
  };
  const Kind kinds[] = {
      {"template",
       [](const std::string& name) { return R"({"template": ")" + name + R"(", "name": "T"})"; }},
      {"Probe.settingsAsset",
       [](const std::string& name) {
         return R"({"name": "P", "components": [{"type": "Probe", "settingsAsset": {"asset": ")" +
                name + R"("}}]})";
       }},
      {"Probe.prop",
       [](const std::string& name) {
         return R"({"name": "P", "components": [{"type": "Probe", "prop": {"template": ")" + name +
                R"("}}]})";
       }},
      {"clip",
       [](const std::string& name) {
         return R"({"name": "S", "components": [{"type": "AudioSource", "clip": ")" + name +
                R"("}]})";
       }},
  };
  // Escape has to be in the list, or the load near the end would be refused for its name before
  // its file is looked at.
  Write("build.json", R"({"scenes": ["Case", "Escape"]})");
  for (const Kind& kind : kinds) {
    for (const auto& [name, why] : names) {
      // A sound is only opened when it plays; its name is checked when the scene loads.
      const bool link = std::string(why).find("link") != std::string::npos;
      if (link && std::string(kind.field) == "clip") continue;
      SCOPED_TRACE(std::string(kind.field) + ": " + why);
      Write("scenes/Case.json", R"({"objects": [)" + kind.object(name) + "]}");
      const std::string message = LoadError("Case");
      // A linked name looks harmless as text, so it is refused only at the file, and the message
      // gives that path. The other names are refused as text, and the message points to the scene
      // and the field where they were written.
      if (link) {
        // The message names the link, in the folder the field's kind of name is looked up in.
        const bool asset = std::string(kind.field) == "Probe.settingsAsset";
        EXPECT_NE(message.find(asset ? "data/" : "templates/"), std::string::npos) << message;
        EXPECT_NE(message.find("out of the content folder"), std::string::npos) << message;
      } else {
        EXPECT_NE(message.find("scenes/Case.json"), std::string::npos) << message;
        EXPECT_NE(message.find(kind.field), std::string::npos) << message;
      }
      // Text from the outside file must not leak into the message either.
      EXPECT_EQ(message.find("Stolen"), std::string::npos);
      EXPECT_LT(message.size(), 400u);
    }
  }
  // A scene file that is a link out of the folder.
  EXPECT_NE(LoadError("Escape").find("scenes/Escape.json: a link that leads out"),
            std::string::npos);
  // A sound that is a link out of the folder is refused when it is opened.
  EXPECT_FALSE(engine.audio().Clip("Escape").ok());
  fs::remove_all(outside);
}

TEST_F(HostileContent, UnknownSceneListsTheScenesThatExist) {
  // Neither scene has a file on disk, so the names in the message can only come from the build
  // list.
  Write("build.json", R"({"scenes": ["Alpha", "Beta"]})");
  const std::string message = LoadError("Gamma");
  EXPECT_NE(message.find("\"Gamma\""), std::string::npos) << message;
  EXPECT_NE(message.find("Alpha, Beta"), std::string::npos) << message;
}

}  // namespace
}  // namespace pitlane::platform
