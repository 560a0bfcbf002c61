/*
 * Runs whole frames of an engine with small probe components and checks the order of callbacks,
 * the life of objects and handles, look-ups, cloning and routines. In the frame tests, components
 * and the fake physics and renderer append text to one shared trace, which is then compared as a
 * whole, so an extra or missing call fails as surely as a misplaced one. The routine tests keep a
 * log or counter inside the component instead. Frame lengths are passed in by hand, so nothing
 * here depends on the real clock.
 */
#include "platform/engine.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fields.h"
#include "platform/type_registry.h"

namespace pitlane::platform {
namespace {

// Points at the trace of the running fixture, and is null outside it, when entries are dropped.
// TearDown resets it before the fixture's members are destroyed, so callbacks made while the
// engine goes away record nothing.
std::vector<std::string>* gTrace = nullptr;
void Trace(std::string entry) {
  if (gTrace != nullptr) gTrace->push_back(std::move(entry));
}

class Recorder final : public Component {
  PITLANE_TYPE(Recorder)

 public:
  // Read at the moment of each call. On an active object Awake runs inside AddComponent, before
  // the caller can set a label, and is therefore recorded as "r.Awake"; tests that need another
  // name there add the component to an inactive object.
  std::string label = "r";
  void Fields(FieldVisitor& v) override { v("label", label); }
  void Awake() override { Trace(label + ".Awake"); }
  void Start() override { Trace(label + ".Start"); }
  void FixedUpdate() override { Trace(label + ".FixedUpdate"); }
  void Update() override { Trace(label + ".Update"); }
  void OnDestroy() override { Trace(label + ".OnDestroy"); }
};

// Does no simulation and ignores the step length; it only marks where stepping and event delivery
// fall among the component callbacks.
class FakePhysics final : public PhysicsBackend {
 public:
  void Step(float) override { Trace("physics.Step"); }
  void DeliverEvents() override { Trace("physics.Events"); }
};

class FakeRenderer final : public Renderer {
 public:
  void Draw(Engine&) override { Trace("draw"); }
};

class Frames : public ::testing::Test {
 protected:
  void SetUp() override {
    gTrace = &trace;
    // Each test gets a new fixture and so a new engine, which is why the type is registered here
    // every time.
    engine.types().RegisterComponent<Recorder>();
  }
  void TearDown() override { gTrace = nullptr; }

  std::vector<std::string> trace;
  Engine engine;
};

class RoutineProbe final : public Component {
  PITLANE_TYPE(RoutineProbe)

 public:
  // The text before the first wait is recorded before any frame runs; each later entry marks the
  // point in the frame at which that kind of wait resumes.
  Routine WaitNextFrame() {
    Trace("routine.begin");
    co_await NextFrame{};
    Trace("routine.nextFrame");
    co_await EndOfFrame{};
    Trace("routine.endOfFrame");
  }
};

TEST_F(Frames, RunInTheDocumentedOrder) {
  engine.SetPhysics(std::make_unique<FakePhysics>());
  engine.SetRenderer(std::make_unique<FakeRenderer>());
  Scene& scene = engine.CreateScene("Order");
  GameObject* object = scene.CreateObject("Thing");
  object->AddComponent<Recorder>();
  auto* probe = object->AddComponent<RoutineProbe>();
  // The routine is started outside a frame, so NextFrame already ends in the first RunFrame and
  // EndOfFrame in that same frame. The second frame therefore holds no routine entries.
  probe->StartRoutine("Wait", probe->WaitNextFrame());
  // Frame 1 is 0.02 s long: exactly one physics step.
  engine.RunFrame(0.02f);
  engine.RunFrame(0.02f);
  const std::vector<std::string> expected = {
      "r.Awake", "routine.begin",
      // frame 1: the routine resumes after Update, then again after drawing
      "r.Start", "r.FixedUpdate", "physics.Step", "physics.Events", "r.Update", "routine.nextFrame",
      "draw", "routine.endOfFrame",
      // frame 2
      "r.FixedUpdate", "physics.Step", "physics.Events", "r.Update", "draw"};
  EXPECT_EQ(trace, expected);
}

TEST_F(Frames, FixedStepsFollowGameTime) {
  engine.SetPhysics(std::make_unique<FakePhysics>());
  Scene& scene = engine.CreateScene("Steps");
  scene.CreateObject("Thing")->AddComponent<Recorder>();
  // Counts from the trace as it is now, so clearing the trace starts the count again.
  auto steps = [&] { return std::count(trace.begin(), trace.end(), "physics.Step"); };
  // 60 frames of 1/60 s are one second: 50 steps of 0.02 s.
  for (int i = 0; i < 60; ++i) engine.RunFrame(1.0f / 60.0f);
  // The exact count leaves no room for rounding: time added up from 1/60 s must neither lose nor
  // gain a step.
  EXPECT_EQ(steps(), 50);
  // A long stall runs at most a few steps instead of catching up all at once.
  trace.clear();
  engine.RunFrame(1.0f);
  // Catching up fully would take 1 / 0.02 = 50 steps in this single frame.
  EXPECT_EQ(steps(), Engine::kMaxFixedStepsPerFrame);
}

// Makes one child from inside its own Update, the moment at which a new component could be updated
// before it was started.
class Spawner final : public Component {
  PITLANE_TYPE(Spawner)

 public:
  bool spawned = false;
  void Update() override {
    if (spawned) return;
    spawned = true;
    GameObject* child = scene().CreateObject("Spawned");
    // Inactive while the component is added, so that the label is set before Awake records it;
    // SetActive(true) then lets Awake run.
    child->SetActive(false);
    child->AddComponent<Recorder>()->label = "spawned";
    child->SetActive(true);
  }
};

TEST_F(Frames, StartRunsBeforeTheFirstUpdateAlsoForObjectsMadeDuringAFrame) {
  Scene& scene = engine.CreateScene("Spawn");
  scene.CreateObject("Spawner")->AddComponent<Spawner>();
  engine.RunFrame(0.01f);  // no physics step in this frame
  engine.RunFrame(0.02f);  // one step: FixedUpdate must come after Start
  // The frames add up to 0.03 s, which holds one whole step of 0.02 s. The single Update entry
  // also shows that the child is not updated in the frame that creates it.
  const std::vector<std::string> expected = {"spawned.Awake", "spawned.Start",
                                             "spawned.FixedUpdate", "spawned.Update"};
  EXPECT_EQ(trace, expected);
}

TEST_F(Frames, InactiveObjectsWaitForAwakeAndStart) {
  Scene& scene = engine.CreateScene("Inactive");
  GameObject* parent = scene.CreateObject("Parent");
  GameObject* child = scene.CreateObject("Child", parent);
  // Only the parent is switched off. The child's own flag is untouched, yet it counts as inactive
  // and does not even get Awake.
  parent->SetActive(false);
  child->AddComponent<Recorder>()->label = "child";
  engine.RunFrame(0.02f);
  EXPECT_TRUE(trace.empty());
  parent->SetActive(true);
  engine.RunFrame(0.02f);
  const std::vector<std::string> expected = {"child.Awake", "child.Start", "child.FixedUpdate",
                                             "child.Update"};
  EXPECT_EQ(trace, expected);
  // A disabled component keeps its object's other calls going but gets none itself.
  trace.clear();
  child->GetComponent<Recorder>()->enabled = false;
  engine.RunFrame(0.02f);
  // The frame is long enough for a physics step, so both FixedUpdate and Update are shown to be
  // withheld.
  EXPECT_TRUE(trace.empty());
}

// Turns other objects active from within its Start, that is, while the engine is in the middle of
// starting components.
class Activator final : public Component {
  PITLANE_TYPE(Activator)

 public:
  std::vector<GameObject*> targets;
  void Start() override {
    Trace("activator.Start");
    for (GameObject* target : targets) target->SetActive(true);
  }
};

// Components of hidden objects are set aside until some object turns active; one that a Start
// turns active starts in the same pass when it comes after that Start, as it always did.
TEST_F(Frames, ObjectsTurnedActiveByAStartStartInRegistrationOrder) {
  Scene& scene = engine.CreateScene("Pages");
  GameObject* early = scene.CreateObject("Early");
  early->SetActive(false);
  early->AddComponent<Recorder>()->label = "early";
  auto* activator = scene.CreateObject("Activator")->AddComponent<Activator>();
  // Held back for the first frame so that "plain" starts there alone. In the second frame only the
  // activator and the objects it wakes still have a Start to run.
  activator->enabled = false;
  GameObject* late = scene.CreateObject("Late");
  late->SetActive(false);
  late->AddComponent<Recorder>()->label = "late";
  scene.CreateObject("Plain")->AddComponent<Recorder>()->label = "plain";
  activator->targets = {early, late};
  engine.RunFrame(0.02f);
  trace.clear();
  activator->enabled = true;
  engine.RunFrame(0.02f);
  // SetActive runs both Awakes on the spot. "late" comes after the activator and starts in the
  // same pass, in time for the physics step. "early" comes before it, so its Start waits until
  // after the fixed step and it gets no FixedUpdate in this frame, but it is started before its
  // first Update.
  const std::vector<std::string> expected = {
      "activator.Start", "early.Awake",      "late.Awake",  "late.Start",   "late.FixedUpdate",
      "plain.FixedUpdate", "early.Start",    "early.Update", "late.Update", "plain.Update"};
  EXPECT_EQ(trace, expected);
}

TEST_F(Frames, DestroyIsDeferredToTheEndOfTheFrame) {
  Scene& scene = engine.CreateScene("Destroy");
  GameObject* parent = scene.CreateObject("Parent");
  GameObject* child = scene.CreateObject("Child", parent);
  child->AddComponent<Recorder>()->label = "child";
  // The handles turn empty when their objects go. The plain pointers parent and child do not, and
  // must not be used after the frame that destroys them.
  Ref<GameObject> parentRef = parent;
  Ref<Recorder> childRef = child->GetComponent<Recorder>();
  engine.RunFrame(0.02f);
  engine.Destroy(parent);
  EXPECT_TRUE(parentRef);                    // still there until the frame ends
  EXPECT_EQ(engine.Find("Child"), nullptr);  // but no longer found
  trace.clear();
  engine.RunFrame(0.02f);
  // Destroying the parent takes the child with it, and the child gets neither FixedUpdate nor
  // Update in its last frame.
  EXPECT_EQ(trace, (std::vector<std::string>{"child.OnDestroy"}));
  EXPECT_FALSE(parentRef);
  EXPECT_FALSE(childRef);
  EXPECT_TRUE(scene.objects().empty());
}

TEST(References, EmptyWithTheirScene) {
  Engine engine;
  Scene& scene = engine.CreateScene("Level");
  Ref<GameObject> object = scene.CreateObject("Registered");
  GameObject* survivor = scene.CreateObject("Survivor");
  // Detaches the object's life from its scene; without this call UnloadScene would empty the
  // handle to it as well.
  engine.KeepAlive(*survivor);
  Ref<GameObject> kept = survivor;
  engine.UnloadScene(scene);
  EXPECT_FALSE(object);
  EXPECT_TRUE(kept);
  EXPECT_EQ(engine.Find("Survivor"), survivor);
  // A handle never comes back to life when its slot is reused.
  Scene& next = engine.CreateScene("Next");
  // Ten new objects give the freed slot every chance to be used again while the old handle still
  // refers to it.
  for (int i = 0; i < 10; ++i) next.CreateObject("Filler");
  EXPECT_FALSE(object);
}

TEST(LookUps, SkipInactiveObjects) {
  Engine engine;
  Scene& scene = engine.CreateScene("Find");
  GameObject* parent = scene.CreateObject("Parent");
  GameObject* car = scene.CreateObject("Car", parent);
  car->SetTag("Car");
  GameObject* other = scene.CreateObject("Car");
  other->SetTag("Car");
  // Two objects match by name; the one made first is returned, although it sits below a parent.
  EXPECT_EQ(engine.Find("Car"), car);
  EXPECT_EQ(engine.FindAllWithTag("Car").size(), 2u);
  // Hides the car through its parent alone, so look-ups must consider the whole chain above an
  // object and not just its own flag.
  parent->SetActive(false);
  EXPECT_EQ(engine.Find("Car"), other);
  EXPECT_EQ(engine.FindWithTag("Car"), other);
  EXPECT_EQ(engine.FindAllWithTag("Car").size(), 1u);
  EXPECT_EQ(engine.Find("Parent"), nullptr);
  // Transform paths see inactive children too.
  EXPECT_EQ(parent->transform().Find("Car"), car);
}

// Carries each kind of value a clone must handle: references into the copied tree and out of it,
// to objects and to a component, a list of them, and a plain number. Fields does not visit awoke
// and placeAtAwake; they are set by each object's own Awake.
class Linked final : public Component {
  PITLANE_TYPE(Linked)

 public:
  Ref<GameObject> inside;
  Ref<Linked> sibling;
  Ref<GameObject> outside;
  std::vector<Ref<GameObject>> wheels;
  int number = 0;
  bool awoke = false;
  Vec3 placeAtAwake{0.0f};
  void Fields(FieldVisitor& v) override {
    v("inside", inside);
    v("sibling", sibling);
    v("outside", outside);
    v("wheels", wheels);
    v("number", number);
  }
  void Awake() override {
    awoke = true;
    placeAtAwake = transform().position();
  }
};

TEST(Cloning, CopiesTreesAndRemapsInternalReferences) {
  Engine engine;
  engine.types().RegisterComponent<Linked>();
  Scene& scene = engine.CreateScene("Clone");
  GameObject* world = scene.CreateObject("World");
  GameObject* root = scene.CreateObject("Car");
  GameObject* wheel = scene.CreateObject("Wheel", root);
  wheel->transform().SetLocalPosition({1, 0, 0});
  auto* rootLink = root->AddComponent<Linked>();
  auto* wheelLink = wheel->AddComponent<Linked>();
  rootLink->inside = wheel;
  rootLink->sibling = wheelLink;
  rootLink->outside = world;
  // One list mixes an inner and an outer target, so each element has to be remapped on its own.
  rootLink->wheels = {wheel, world};
  rootLink->number = 7;

  // Quat takes w first, so this is the identity rotation.
  GameObject* copy = engine.Instantiate(*root, Vec3(10, 0, 0), Quat(1, 0, 0, 0));
  auto* copyLink = copy->GetComponent<Linked>();
  GameObject* copyWheel = copy->transform().Find("Wheel");
  ASSERT_NE(copyWheel, nullptr);
  ASSERT_NE(copyWheel, wheel);
  EXPECT_EQ(copyLink->number, 7);
  EXPECT_EQ(copyLink->inside.get(), copyWheel);
  EXPECT_EQ(copyLink->sibling.get(), copyWheel->GetComponent<Linked>());
  EXPECT_EQ(copyLink->outside.get(), world);  // outside the copied tree: unchanged
  EXPECT_EQ(copyLink->wheels[0].get(), copyWheel);
  EXPECT_EQ(copyLink->wheels[1].get(), world);
  // Awake ran at once, with the copy already in place.
  EXPECT_TRUE(copyLink->awoke);
  // The wheel's local (1, 0, 0) under a copy placed at (10, 0, 0) gives (11, 0, 0). Had Awake run
  // before placing, it would have seen (1, 0, 0).
  EXPECT_EQ(copyWheel->GetComponent<Linked>()->placeAtAwake, Vec3(11, 0, 0));
  // The original is untouched.
  EXPECT_EQ(rootLink->inside.get(), wheel);
}

// Logs the frame number at which each kind of wait resumes, so one list shows both the timing and
// the order.
class Waiter final : public Component {
  PITLANE_TYPE(Waiter)

 public:
  std::vector<std::string> log;
  bool flag = false;
  Routine Seconds1() {
    co_await Seconds{1.0f};
    log.push_back("seconds@" + std::to_string(time().frameCount));
  }
  Routine Frames2() {
    co_await NextFrame{};
    log.push_back("next@" + std::to_string(time().frameCount));
    co_await NextFrame{};
    log.push_back("next@" + std::to_string(time().frameCount));
  }
  Routine WaitFlag() {
    // The condition reads the member through this each time it is asked, so the component has to
    // outlive the wait.
    co_await Until{[this] { return flag; }};
    log.push_back("until@" + std::to_string(time().frameCount));
  }
  // The name is taken by value: a coroutine keeps its own copy of such a parameter, while a
  // reference to a temporary would dangle after the first suspension.
  Routine Forever(std::string name) {
    log.push_back(name + " started");
    while (true) co_await NextFrame{};
  }
};

TEST(Routines, EachWaitResumesWhenItShould) {
  Engine engine;
  Scene& scene = engine.CreateScene("Routines");
  auto* waiter = scene.CreateObject("W")->AddComponent<Waiter>();
  engine.RunFrame(0.1f);  // frame 1
  waiter->StartRoutine("Seconds1", waiter->Seconds1());
  waiter->StartRoutine("Frames2", waiter->Frames2());
  waiter->StartRoutine("WaitFlag", waiter->WaitFlag());
  EXPECT_TRUE(waiter->log.empty());  // each ran up to its first wait
  for (int frame = 2; frame <= 12; ++frame) {
    // Set before frame 5 runs, and the waiting routine notices it within that frame.
    if (frame == 5) waiter->flag = true;
    engine.RunFrame(0.1f);
  }
  // Started at 0.1 s: one second later is frame 11 (1.1 s).
  EXPECT_EQ(waiter->log, (std::vector<std::string>{"next@2", "next@3", "until@5", "seconds@11"}));
  EXPECT_EQ(engine.routines().size(), 0u);
}

TEST(Routines, StopByNameEndsEveryCopyAndDeactivationEndsAll) {
  Engine engine;
  Scene& scene = engine.CreateScene("Routines");
  GameObject* object = scene.CreateObject("W");
  auto* waiter = object->AddComponent<Waiter>();
  waiter->StartRoutine("Loop", waiter->Forever("a"));
  waiter->StartRoutine("Loop", waiter->Forever("b"));
  waiter->StartRoutine("Other", waiter->Forever("c"));
  // Starting under a name already in use adds a second routine and does not replace the first.
  EXPECT_EQ(waiter->RunningRoutineCount("Loop"), 2);
  engine.RunFrame(0.02f);
  waiter->StopRoutine("Loop");
  EXPECT_EQ(waiter->RunningRoutineCount("Loop"), 0);
  EXPECT_EQ(waiter->RunningRoutineCount("Other"), 1);
  object->SetActive(false);
  EXPECT_EQ(waiter->RunningRoutineCount("Other"), 0);
  // Starting on an inactive object does nothing.
  waiter->StartRoutine("Loop", waiter->Forever("d"));
  EXPECT_EQ(engine.routines().size(), 0u);
  object->SetActive(true);
  waiter->StartRoutine("Loop", waiter->Forever("e"));
  // Routine "e" is still looping here, so the destruction itself has to end it.
  engine.Destroy(object);
  engine.RunFrame(0.02f);
  EXPECT_EQ(engine.routines().size(), 0u);
}

// Stops its routine from inside the routine's own body. A coroutine must not be destroyed while it
// is running, so the stop can only take effect at the next suspension.
class SelfStopper final : public Component {
  PITLANE_TYPE(SelfStopper)

 public:
  int steps = 0;
  Routine Run() {
    while (true) {
      ++steps;
      if (steps == 3) StopRoutine("Run");  // ends this very routine once it suspends
      co_await NextFrame{};
    }
  }
};

TEST(Routines, ARoutineMayStopItself) {
  Engine engine;
  Scene& scene = engine.CreateScene("Routines");
  auto* stopper = scene.CreateObject("S")->AddComponent<SelfStopper>();
  stopper->StartRoutine("Run", stopper->Run());
  for (int i = 0; i < 6; ++i) engine.RunFrame(0.02f);
  // Step 1 runs in StartRoutine, step 2 in the first frame and step 3, with the stop, in the
  // second. The other four frames add nothing.
  EXPECT_EQ(stopper->steps, 3);
  EXPECT_EQ(stopper->RunningRoutineCount("Run"), 0);
}

}  // namespace
}  // namespace pitlane::platform
