/*
 * Checks the physics world through the engine's own components: ray and overlap queries, trigger
 * and collision events, the motion of rigid bodies, and repeatability. Tests on the shared fixture
 * build a small scene, run frames lasting one fixed step, and compare transforms, query results or
 * the callbacks that a logging component wrote down. Where a test steps is part of what it checks,
 * because some changes must show in queries at once and others after the next step. Expected
 * numbers come from plain geometry and from free fall at 9.81 with a 0.02 s step. The last test
 * hashes a long simulation and compares the sum within one process and with a child process.
 */
#include "platform/physics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene.h"

namespace pitlane::platform {
namespace {

// A frame of this length carries one physics step, so step counts in the tests convert directly to
// time: 50 steps are one second.
constexpr float kStep = Time::kFixedStep;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Sets one bit per layer number, so Layers({0, 3}) has the bits 1 and 8, together 9. Numbers must
// lie in 0 to 31; the shift is done on an unsigned one, which keeps layer 31 valid.
LayerMask Layers(std::initializer_list<int> layers) {
  LayerMask mask;
  for (int layer : layers) mask.bits |= 1u << layer;
  return mask;
}

// Records what the physics world tells an object, with the frame it happened in.
class ContactLog final : public Component {
  PITLANE_TYPE(ContactLog)

 public:
  // The other object's name is stored as a string, so an entry can still be read after that object
  // has been destroyed.
  struct Entry {
    std::string what;   // "enter", "exit", "collision"
    std::string other;  // the other collider's object
    long long frame;
    // Filled for "collision" entries; trigger entries carry an empty one, because trigger
    // callbacks hand over just the collider.
    Collision collision;
  };
  std::vector<Entry> entries;
  Vec3 velocityBeforeStep{0.0f};  // the body's velocity in this step's FixedUpdate

  // Runs ahead of the physics step in the same frame, so the value kept is the velocity before
  // gravity and contacts of that step. On an object without a body of its own, such as the ground,
  // it stays zero.
  void FixedUpdate() override {
    if (auto* body = GetComponent<Rigidbody>()) velocityBeforeStep = body->velocity();
  }
  void OnTriggerEnter(Collider& other) override { Record("enter", other, {}); }
  void OnTriggerExit(Collider& other) override { Record("exit", other, {}); }
  void OnCollisionEnter(const Collision& collision) override {
    // Dereferences the collider, so a collision callback has to name the other side.
    Record("collision", *collision.collider, collision);
  }
  int Count(const std::string& what) const {
    int count = 0;
    for (const Entry& entry : entries) count += entry.what == what ? 1 : 0;
    return count;
  }

 private:
  // The frame number lets a test show that both sides of a contact were told in the same step.
  void Record(const char* what, Collider& other, const Collision& collision) {
    entries.push_back({what, other.gameObject().name(), time().frameCount, collision});
  }
};

// The house harness: a scene stepped one physics step per frame.
class PhysicsTest : public ::testing::Test {
 protected:
  // Captured log lines outlive a single test, so they are cleared here; otherwise a test that
  // counts warnings would count those of an earlier one. Physics is installed before the scene is
  // made, so whatever a test adds meets a ready world.
  PhysicsTest() {
    Log::SetQuiet(true);
    Log::ClearCaptured();
    InstallPhysics(engine);
    scene = &engine.CreateScene("Physics");
  }

  // The position is local: for a child it is the offset from the parent, and without a parent it
  // is the place in the world.
  GameObject* Object(const std::string& name, const Vec3& position, GameObject* parent = nullptr) {
    GameObject* object = scene->CreateObject(name, parent);
    object->transform().SetLocalPosition(position);
    return object;
  }
  // The size is the full edge length, not the half extent. A box of size 1 at z = 5 has its near
  // face at 4.5, a number many ray tests rely on.
  BoxCollider* Box(GameObject* object, const Vec3& size, bool trigger = false) {
    auto* box = object->AddComponent<BoxCollider>();
    box->size = size;
    box->isTrigger = trigger;
    return box;
  }
  // Writes the authored fields straight after the component is added, before any step has run with
  // the defaults.
  Rigidbody* Body(GameObject* object, float mass = 1.0f, bool gravity = true) {
    auto* body = object->AddComponent<Rigidbody>();
    body->mass = mass;
    body->useGravity = gravity;
    return body;
  }
  // A static slab whose top face is y = 0.
  GameObject* Ground() {
    // The slab reaches 20 units from the origin along x and z; objects placed farther out fall
    // past it.
    GameObject* ground = Object("Ground", {0.0f, -0.5f, 0.0f});
    Box(ground, {40.0f, 1.0f, 40.0f});
    return ground;
  }
  // Runs one frame per step rather than one long frame, so FixedUpdate, the physics step and the
  // callbacks take their turn with a new frame number each time.
  void Step(int steps = 1) {
    for (int i = 0; i < steps; ++i) engine.RunFrame(kStep);
  }
  bool Ray(const Vec3& origin, const Vec3& direction, float length, LayerMask mask,
           RaycastHit* out = nullptr) {
    // Starts from a fresh hit on each call and copies it out on a miss too, so a caller never
    // reads the result of an earlier ray by mistake.
    RaycastHit hit;
    const bool found = Physics::Raycast(engine, origin, direction, length, mask, hit);
    if (out != nullptr) *out = hit;
    return found;
  }

  Engine engine;
  // Points into the engine, which owns the scene. Object() creates in whichever scene this names,
  // and a test may aim it at another one.
  Scene* scene = nullptr;
};

// --- Queries --------------------------------------------------------------------------------

TEST_F(PhysicsTest, RaysOntoLargeBoxesMeasureTheExactDistance) {
  // Wheel springs read these distances every step; centimetres of noise make a parked car bounce.
  GameObject* ground = Object("Ground", {0.0f, -0.5f, 0.0f});
  Box(ground, {400.0f, 1.0f, 400.0f});
  // The top face is y = 0, so the expected distance is the origin's own height. The last origin
  // stands 10 and 12 units from the slab's edges, far from the centre, where rounding errors of a
  // large box would show. No step runs first: new colliders must answer rays at once.
  const Vec3 origins[] = {{0.0f, 0.153f, 0.0f}, {37.3f, 0.153f, -121.7f}, {-190.0f, 0.02f, 188.0f}};
  for (const Vec3& origin : origins) {
    RaycastHit hit;
    ASSERT_TRUE(Ray(origin, {0, -1, 0}, 1.0f, kAllLayers, &hit));
    EXPECT_NEAR(hit.distance, origin.y, 1e-4f) << origin.x << "," << origin.z;
  }
}

TEST_F(PhysicsTest, RaysHitOnlyLayersInTheirMaskAndNeverTriggers) {
  GameObject* wall = Object("Wall", {0.0f, 0.0f, 5.0f});
  wall->SetLayer(3);
  BoxCollider* wallBox = Box(wall, Vec3(1.0f));
  // The zone fills z = 1 to 3, in front of the wall and on the same layer, so its trigger flag
  // alone can explain why the ray goes on to the wall.
  GameObject* zone = Object("Zone", {0.0f, 0.0f, 2.0f});
  zone->SetLayer(3);
  Box(zone, Vec3(2.0f), true);

  RaycastHit hit;
  ASSERT_TRUE(Ray({0, 0, 0}, {0, 0, 1}, 10.0f, Layers({3}), &hit));
  EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);  // through the trigger, onto the wall
  EXPECT_EQ(hit.collider, wallBox);
  EXPECT_EQ(hit.gameObject(), wall);
  EXPECT_EQ(hit.rigidbody, nullptr);
  EXPECT_NEAR(hit.point.z, 4.5f, 1e-4f);
  EXPECT_NEAR(hit.normal.z, -1.0f, 1e-4f);

  EXPECT_TRUE(Ray({0, 0, 0}, {0, 0, 1}, 10.0f, kAllLayers));
  EXPECT_FALSE(Ray({0, 0, 0}, {0, 0, 1}, 10.0f, Layers({4})));
  // Layer 31 is the top bit of the mask; including it catches sign mistakes in the layer test.
  EXPECT_FALSE(Ray({0, 0, 0}, {0, 0, 1}, 10.0f, Layers({0, 1, 2, 4, 31})));
  EXPECT_FALSE(Ray({0, 0, 0}, {0, 0, 1}, 4.0f, kAllLayers));  // too short
  // An empty mask, a direction of zero length and an origin that is not a number must each give a
  // plain miss.
  EXPECT_FALSE(Ray({0, 0, 0}, {0, 0, 1}, 10.0f, LayerMask{}));
  EXPECT_FALSE(Ray({0, 0, 0}, {0, 0, 0}, 10.0f, kAllLayers));
  EXPECT_FALSE(Ray({kNaN, 0, 0}, {0, 0, 1}, 10.0f, kAllLayers));
  // Unnormalised directions and endless lengths are fine.
  ASSERT_TRUE(Ray({0, 0, 0}, {0, 0, 7}, kInf, Layers({3}), &hit));
  // The distance is in world units, not in multiples of the direction: with a direction of length
  // 7 the answer is still 4.5, not 4.5 / 7.
  EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
}

// A ray leaves out the solid it starts in and reports what lies beyond, for bodies and static
// boxes alike.
TEST_F(PhysicsTest, ARayStartingInsideABodyDoesNotHitIt) {
  GameObject* car = Object("Car", {0.0f, 0.0f, 0.0f});
  Rigidbody* body = Body(car, 1.0f, false);
  Box(car, Vec3(1.0f));
  GameObject* wall = Object("Wall", {0.0f, 0.0f, 5.0f});
  BoxCollider* wallBox = Box(wall, Vec3(1.0f));
  Step();

  RaycastHit hit;
  ASSERT_TRUE(Ray({0, 0, 0}, {0, 0, 1}, 10.0f, kAllLayers, &hit));
  EXPECT_EQ(hit.collider, wallBox);
  EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
  // The same body seen from outside.
  ASSERT_TRUE(Ray({0, 0, -3}, {0, 0, 1}, 10.0f, kAllLayers, &hit));
  EXPECT_EQ(hit.rigidbody, body);
  // From z = -3 to the near face at -0.5 is 2.5.
  EXPECT_NEAR(hit.distance, 2.5f, 1e-3f);
  // From inside a static box, too.
  ASSERT_FALSE(Ray({0, 0, 5}, {1, 0, 0}, 10.0f, kAllLayers));
}

TEST_F(PhysicsTest, ARayCanPassThroughEveryPartOfOneBody) {
  // A car's nose ray starts inside one part and crosses another.
  GameObject* car = Object("Car", {0.0f, 0.0f, 0.0f});
  Rigidbody* body = Body(car, 1.0f, false);
  // The nose covers z = -0.5 to 0.5 and the bumper 1 to 2. A ray from the origin leaves out the
  // nose because it starts there, but the bumper is a separate collider and stops it.
  Box(Object("Nose", {0.0f, 0.0f, 0.0f}, car), Vec3(1.0f));
  Box(Object("Bumper", {0.0f, 0.0f, 1.5f}, car), Vec3(1.0f));
  GameObject* other = Object("Other", {0.0f, 0.0f, 5.0f});
  Rigidbody* otherBody = Body(other, 1.0f, false);
  Box(other, Vec3(1.0f));
  GameObject* wall = Object("Wall", {0.0f, 0.0f, 8.0f});
  BoxCollider* wallBox = Box(wall, Vec3(1.0f));
  Step();

  RaycastHit hit;
  ASSERT_TRUE(Ray({0, 0, 0}, {0, 0, 1}, 10.0f, kAllLayers, &hit));
  EXPECT_EQ(hit.rigidbody, body) << "the plain ray meets the bumper";
  // Naming the body to ignore takes out both of its parts at once, so the ray reaches the other
  // body's near face at 5 - 0.5 = 4.5.
  ASSERT_TRUE(Physics::Raycast(engine, {0, 0, 0}, {0, 0, 1}, 10.0f, kAllLayers, hit, body));
  EXPECT_EQ(hit.rigidbody, otherBody);
  EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
  // Starts at z = 4, between the two bodies, and ignores the one ahead, so the wall behind it is
  // what remains to be hit.
  ASSERT_TRUE(Physics::Raycast(engine, {0, 0, 4}, {0, 0, 1}, 10.0f, kAllLayers, hit, otherBody));
  EXPECT_EQ(hit.collider, wallBox);
  // Nothing to ignore: the plain ray.
  ASSERT_TRUE(Physics::Raycast(engine, {0, 0, 0}, {0, 0, 1}, 10.0f, kAllLayers, hit, nullptr));
  EXPECT_EQ(hit.rigidbody, body);
}

// Moves each object through rest, motion and layer changes and repeats the same kind of probe
// after each change. A ray filter that kept stale places or layers for resting objects would fail
// here.
TEST_F(PhysicsTest, RaysFindEveryColliderOfTheirLayersWhileThingsRestMoveAndChange) {
  // Bodies and static colliders at rest, moved by hand, turned to another layer, made in the
  // middle of a step: a ray whose mask names only their layer still meets each of them.
  GameObject* road = Object("Road", {0.0f, -0.5f, 0.0f});
  Box(road, {4.0f, 1.0f, 4.0f});
  GameObject* car = Object("Car", {10.0f, 0.0f, 0.0f});
  car->SetLayer(8);
  Rigidbody* body = Body(car, 1.0f, false);
  Box(car, Vec3(1.0f));
  GameObject* wall = Object("Wall", {20.0f, 0.0f, 0.0f});
  wall->SetLayer(16);
  Box(wall, Vec3(1.0f));

  struct Probe {
    Vec3 origin;
    LayerMask mask;
    const char* what;
  };
  // Checks that something was hit without asking what. That is enough because the masks name one
  // layer and the objects stand at least 10 units apart, so no other object can answer for the
  // probed one.
  const auto expectHits = [&](const std::vector<Probe>& probes, const char* when) {
    for (const Probe& probe : probes) {
      RaycastHit hit;
      EXPECT_TRUE(Ray(probe.origin, {0, -1, 0}, 3.0f, probe.mask, &hit))
          << probe.what << " " << when;
    }
  };
  const std::vector<Probe> all = {{{0, 2, 0}, Layers({0}), "road"},
                                  {{10, 2, 0}, Layers({8}), "car"},
                                  {{20, 2, 0}, Layers({16}), "wall"}};
  expectHits(all, "at once");
  Step();
  expectHits(all, "after a step");
  Step(10);  // nothing moves: everything has settled
  expectHits(all, "after resting");

  // Writing a transform by hand reaches the physics world with the next step, so this probe steps
  // first. MovePosition below must show in queries without a step.
  wall->transform().SetLocalPosition({20.0f, 0.0f, 3.0f});
  Step();
  expectHits({{{20, 2, 3}, Layers({16}), "wall moved by hand"}}, "");
  body->MovePosition({10.0f, 0.0f, 3.0f});
  expectHits({{{10, 2, 3}, Layers({8}), "car teleported"}}, "");
  // The car now covers z = 2.5 to 3.5, so a hit at z = 0 could come from nothing but its old
  // place.
  EXPECT_FALSE(Ray({10, 2, 0}, {0, -1, 0}, 3.0f, Layers({8}))) << "the car's old place";
  Step(10);
  expectHits({{{10, 2, 3}, Layers({8}), "car at rest again"},
              {{20, 2, 3}, Layers({16}), "wall at rest again"}},
             "");

  // Layers change while both objects are at rest, and no step follows: rays must find them on the
  // new layers and no longer on the old ones.
  car->SetLayer(5);
  wall->SetLayer(6);
  expectHits({{{10, 2, 3}, Layers({5}), "car on its new layer"},
              {{20, 2, 3}, Layers({6}), "wall on its new layer"}},
             "before the next step");
  EXPECT_FALSE(Ray({10, 2, 3}, {0, -1, 0}, 3.0f, Layers({8})));
  EXPECT_FALSE(Ray({20, 2, 3}, {0, -1, 0}, 3.0f, Layers({16})));

  // Stands on the default layer 0, which the road also uses, but the road ends at x = 2, so the
  // hit has to be the post.
  Box(Object("Post", {30.0f, 0.0f, 0.0f}), Vec3(1.0f));
  expectHits({{{30, 2, 0}, Layers({0}), "a post made in the middle of a step"}}, "");
}

TEST_F(PhysicsTest, ShapeFieldsChangedByGameCodeTakeEffectAtTheNextStep) {
  // Each case stands in its own lane along z, five units out; a ray down the lane measures it.
  struct Case {
    const char* name;
    std::function<void(GameObject*)> build;
    std::function<void(GameObject*)> change;
    float after;  // distance the ray measures after the next step; < 0: no hit
  };
  // Most cases end with a near face or tip 1.5 in front of the object's centre at z = 5, hence
  // 3.5.
  const std::vector<Case> cases = {
      {"box grown", [](GameObject* o) { o->AddComponent<BoxCollider>(); },
       [](GameObject* o) { o->GetComponent<BoxCollider>()->size = Vec3(3.0f); }, 3.5f},
      {"box centre moved", [](GameObject* o) { o->AddComponent<BoxCollider>(); },
       [](GameObject* o) {
         // Shifts the shape without resizing it: 5 - 1 - 0.5 = 3.5.
         o->GetComponent<BoxCollider>()->center = {0.0f, 0.0f, -1.0f};
       },
       3.5f},
      {"sphere grown", [](GameObject* o) { o->AddComponent<SphereCollider>(); },
       [](GameObject* o) { o->GetComponent<SphereCollider>()->radius = 1.5f; }, 3.5f},
      {"capsule lengthened",
       [](GameObject* o) {
         auto* capsule = o->AddComponent<CapsuleCollider>();
         // Direction 2 lays the capsule along z, down the lane. The height includes the round
         // ends, so a height of 3 puts the tip 1.5 ahead of the centre.
         capsule->direction = 2;
         capsule->height = 1.0f;
       },
       [](GameObject* o) { o->GetComponent<CapsuleCollider>()->height = 3.0f; }, 3.5f},
      {"capsule turned",
       [](GameObject* o) {
         auto* capsule = o->AddComponent<CapsuleCollider>();
         capsule->height = 3.0f;
       },
       [](GameObject* o) { o->GetComponent<CapsuleCollider>()->direction = 2; }, 3.5f},
      {"box made a trigger", [](GameObject* o) { o->AddComponent<BoxCollider>(); },
       [](GameObject* o) { o->GetComponent<BoxCollider>()->isTrigger = true; }, -1.0f},
      {"mesh given a nearer wall",
       [](GameObject* o) {
         auto* mesh = o->AddComponent<MeshCollider>();
         mesh->vertices = {{-1, -1, -0.5f}, {1, -1, -0.5f}, {0, 1, -0.5f}};
         mesh->triangles = {0, 1, 2};
       },
       [](GameObject* o) {
         auto* mesh = o->GetComponent<MeshCollider>();
         // The vertices are appended, so the new triangle uses the indices 3, 4 and 5. It lies 2
         // in front of the object: the ray now measures 5 - 2 = 3 instead of 4.5.
         mesh->vertices.insert(mesh->vertices.end(), {{-1, -1, -2}, {1, -1, -2}, {0, 1, -2}});
         mesh->triangles.insert(mesh->triangles.end(), {3, 4, 5});
       },
       3.0f},
      {"part of a body grown",
       [this](GameObject* o) {
         Body(o, 1.0f, false);
         Box(Object("Part", {0.0f, 0.0f, 0.0f}, o), Vec3(1.0f));
       },
       [](GameObject* o) {
         // The changed collider sits on a child, so the body must notice a change in a part that
         // is not on its own object.
         o->transform().GetChild(0)->GetComponent<BoxCollider>()->size = Vec3(3.0f);
       },
       3.5f},
  };
  std::vector<GameObject*> objects;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Lanes are 4 apart and the widest shape reaches 1.5 to the side, so a ray down one lane
    // cannot meet a neighbour.
    objects.push_back(Object(cases[i].name, {4.0f * static_cast<float>(i), 0.0f, 5.0f}));
    cases[i].build(objects.back());
  }
  // A miss gives -1, the same value the trigger case expects, so hits and misses go through one
  // comparison.
  const auto measure = [&](std::size_t i) {
    RaycastHit hit;
    const Vec3 origin(4.0f * static_cast<float>(i), 0.0f, 0.0f);
    return Ray(origin, {0, 0, 1}, 10.0f, kAllLayers, &hit) ? hit.distance : -1.0f;
  };
  Step();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const float before = measure(i);
    cases[i].change(objects[i]);
    // Compared exactly: until the step has run, a changed field must not alter the answer in the
    // slightest.
    EXPECT_EQ(measure(i), before) << cases[i].name << ": not before the step";
  }
  Step();
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_NEAR(measure(i), cases[i].after, 2e-3f) << cases[i].name;
}

// A yard of small boxes, static or each its own body, and rays cast all over it: each ray
// must report the box a plain slab test finds nearest. Boxes have rounded edges (the collision
// margin), so rays that pass near an edge of a box they might meet, or start in one, are left
// out.
class RayYard : public PhysicsTest {
 protected:
  // A copy of what was asked for, kept apart from the engine, so the slab test does not depend on
  // the code it checks. The pointers identify the collider a ray should report and the body it may
  // pass through.
  struct Crate {
    Vec3 center;
    Vec3 half;
    int layer;
    BoxCollider* box;
    Rigidbody* body;
  };

  float Next() {
    // Unsigned arithmetic wraps at 32 bits by definition. The upper 24 bits divided by 2^24 fit a
    // float exactly, so the result lies in 0 up to but not including 1.
    seed_ = seed_ * 1664525u + 1013904223u;
    return static_cast<float>(seed_ >> 8) / static_cast<float>(1u << 24);
  }

  // Scatters centres over a square of `size` units around the origin, at heights 0 to 2, with half
  // extents of 0.2 to 0.8. Every third crate goes on layer 4, the rest on layer 0. Crates are
  // appended, so a second yard needs the list cleared first.
  void Build(int count, float size, bool bodies) {
    for (int i = 0; i < count; ++i) {
      const Vec3 center(Next() * size - size / 2, Next() * 2.0f, Next() * size - size / 2);
      const Vec3 half(0.2f + Next() * 0.6f, 0.2f + Next() * 0.6f, 0.2f + Next() * 0.6f);
      const int layer = i % 3 == 0 ? 4 : 0;
      GameObject* object = Object("Crate", center);
      object->SetLayer(layer);
      Rigidbody* body = bodies ? Body(object, 1.0f, false) : nullptr;
      if (body != nullptr) body->isKinematic = true;  // packed boxes stay where they are put
      crates_.push_back({center, half, layer, Box(object, half * 2.0f), body});
    }
  }

  // The distance along the unit direction at which the ray enters the box grown by `grow`.
  static bool Enters(const Vec3& origin, const Vec3& unit, const Crate& crate, float grow,
                     float& at) {
    // Starting at 0 keeps boxes behind the origin out: their exit distance is negative, so low
    // ends above high. An origin inside the box gives 0.
    float low = 0.0f, high = std::numeric_limits<float>::max();
    for (int axis = 0; axis < 3; ++axis) {
      const float lo = crate.center[axis] - crate.half[axis] - grow - origin[axis];
      const float hi = crate.center[axis] + crate.half[axis] + grow - origin[axis];
      // A ray parallel to this pair of faces never crosses them, and dividing by zero would spoil
      // the comparison. It can meet the box only if it already runs between them.
      if (unit[axis] == 0.0f) {
        if (lo > 0.0f || hi < 0.0f) return false;
        continue;
      }
      // For a negative direction the far face is crossed first, so the two crossings are sorted.
      // Faces at 4.5 and 5.5 ahead give 4.5 for entering and 5.5 for leaving, and the box is met
      // if the last entry comes no later than the first exit.
      low = std::max(low, std::min(lo / unit[axis], hi / unit[axis]));
      high = std::min(high, std::max(lo / unit[axis], hi / unit[axis]));
    }
    at = low;
    return low <= high;
  }

  // Casts `rays` rays over a square of `size` units; with `passThrough` some rays pass through
  // one of the bodies. Each checked ray counts as a hit or a miss.
  void CastOver(int rays, float size, bool passThrough) {
    // The width of doubt around each face. Rays whose outcome depends on less than this are
    // skipped, which leaves room for the rounded edges and for the 0.05 allowed on distances.
    constexpr float kEdge = 0.06f;
    for (int i = 0; i < rays; ++i) {
      // Origins cover one unit more than the yard on each side and heights from -0.5 to 2.5, so
      // rays also start outside and below the crates.
      const Vec3 origin(Next() * (size + 2) - size / 2 - 1, Next() * 3.0f - 0.5f,
                        Next() * (size + 2) - size / 2 - 1);
      const bool down = i % 2 == 0;  // wheel-like rays straight down, others anywhere
      // The small offset keeps three draws of exactly 0.5 from giving a zero vector, which cannot
      // be normalised.
      const Vec3 direction =
          down ? Vec3(0, -1, 0)
               : glm::normalize(Vec3(Next() - 0.5f, Next() - 0.5f, Next() - 0.5f) + Vec3(1e-3f));
      // A third of the rays are short, 0.2 to 1.2 units, the rest 0.5 to 6.5. The cycles of 2, 3
      // and 4 for direction, length and mask overlap, so the pattern repeats after 12 rays.
      const float length = i % 3 == 0 ? 0.2f + Next() : 0.5f + Next() * 6.0f;
      const LayerMask mask = i % 4 == 0 ? Layers({4}) : i % 4 == 1 ? Layers({0}) : kAllLayers;
      // Only odd rays, the slanted ones, pass through a body. With 6 crates, ray 7 ignores crate
      // 1.
      const Crate* ignored = passThrough && i % 2 == 1
                                 ? &crates_[static_cast<std::size_t>(i) % crates_.size()]
                                 : nullptr;
      const auto counts = [&](const Crate& crate) {
        return &crate != ignored && mask.Contains(crate.layer);
      };
      // The nearest box the ray surely meets, and whether any other might come first.
      const Crate* nearest = nullptr;
      // Starts at the ray's length, so a box first entered beyond its end is never taken as the
      // nearest.
      float nearestAt = length;
      for (const Crate& crate : crates_) {
        float at = 0.0f;
        // Uses the box shrunk by the margin: a ray that enters even this one surely meets the real
        // box, rounded edges included.
        if (counts(crate) && Enters(origin, direction, crate, -kEdge, at) && at > 0.0f &&
            at < nearestAt) {
          nearestAt = at;
          nearest = &crate;
        }
      }
      // A box entered within the last bit of the ray may or may not be reached, so such a ray
      // proves nothing.
      bool unsure = nearest != nullptr && nearestAt > length - kEdge;
      // The second pass looks for doubt. A start in or near any crate counts, even one the mask or
      // the ignored body leaves out; otherwise a crate other than the nearest matters if its grown
      // box is entered before the nearest one plus the margin.
      for (const Crate& crate : crates_) {
        float at = 0.0f;
        if (glm::all(glm::lessThan(glm::abs(origin - crate.center), crate.half + kEdge)))
          unsure = true;  // starting in (or at) a box
        if (&crate != nearest && counts(crate) && Enters(origin, direction, crate, kEdge, at) &&
            at < std::min(nearestAt, length) + kEdge)
          unsure = true;
      }
      // Skipped rays count neither as hits nor as misses, so the totals speak for rays that were
      // really compared.
      if (unsure) continue;
      // The search used the shrunk box; this measures the real size. The return value can be
      // dropped, since a ray through the shrunk box also passes through the larger one.
      if (nearest != nullptr) Enters(origin, direction, *nearest, 0.0f, nearestAt);
      RaycastHit hit;
      const bool found = Physics::Raycast(engine, origin, direction, length, mask, hit,
                                          ignored != nullptr ? ignored->body : nullptr);
      // A failed assertion leaves only this helper; the calling test goes on to its own checks.
      ASSERT_EQ(found, nearest != nullptr) << "ray " << i;
      if (!found) {
        ++misses_;
        continue;
      }
      ++hits_;
      EXPECT_EQ(hit.collider, nearest->box) << "ray " << i;
      EXPECT_NEAR(hit.distance, nearestAt, 0.05f) << "ray " << i;
    }
  }

  // CastOver keeps pointers into this list while it runs, so it must not grow or be cleared during
  // a cast.
  std::vector<Crate> crates_;
  int hits_ = 0;
  int misses_ = 0;

 private:
  std::uint32_t seed_ = 12345;
};

TEST_F(RayYard, RaysMeetTheNearestOfManyStaticBoxesAtEveryLength) {
  Build(150, 20.0f, false);
  Step(200);  // everything has long come to rest
  CastOver(6000, 20.0f, false);
  // Guards against an empty success: if nearly every ray were skipped as doubtful, the comparisons
  // above would prove little.
  EXPECT_GT(hits_, 200);
  EXPECT_GT(misses_, 200);
}

TEST_F(RayYard, RaysMeetTheNearestOfManyBodiesAlsoPassingThroughOne) {
  // Few bodies far apart, then many packed close: rays that reach none, one or several.
  for (const auto& [count, size] : {std::pair{6, 12.0f}, std::pair{40, 8.0f}}) {
    Build(count, size, true);
    Step();
    CastOver(3000, size, true);
    // The crates are destroyed through the pointers in the list, so that happens before it is
    // cleared. The step then lets the old yard leave the world before the next is built in the
    // same place.
    for (const Crate& crate : crates_) engine.Destroy(&crate.box->gameObject());
    crates_.clear();
    Step();
  }
  // The counts add up over both yards.
  EXPECT_GT(hits_, 200);
  EXPECT_GT(misses_, 200);
}

TEST_F(PhysicsTest, MeshesAreHitFromBothSidesWithTheNormalFacingTheRay) {
  GameObject* floor = Object("Floor", {0.0f, 1.0f, 0.0f});
  auto* mesh = floor->AddComponent<MeshCollider>();
  mesh->vertices = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
  mesh->triangles = {0, 2, 1, 0, 3, 2};  // counter-clockwise seen from above

  RaycastHit hit;
  // The point x = z = 1 lies on the diagonal shared by the two triangles, so this also shows that
  // a ray does not slip through the seam.
  ASSERT_TRUE(Ray({1, 3, 1}, {0, -1, 0}, 10.0f, kAllLayers, &hit));
  EXPECT_NEAR(hit.distance, 2.0f, 1e-4f);
  EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
  EXPECT_EQ(hit.collider, mesh);
  ASSERT_TRUE(Ray({1, -2, 1}, {0, 1, 0}, 10.0f, kAllLayers, &hit));
  EXPECT_NEAR(hit.distance, 3.0f, 1e-4f);
  // From below the normal is turned round to face the ray, whatever the winding of the triangle
  // says.
  EXPECT_NEAR(hit.normal.y, -1.0f, 1e-4f);
}

// The query box covers x = -0.1 to 1.1 and y = -0.9 to 0.9. It touches A, the sphere and the car's
// part, whose lower face is at 0.75. The roof begins at 2.75, and the zone is left out as a
// trigger.
TEST_F(PhysicsTest, OverlapBoxReportsTouchedSolidCollidersOnceInCreationOrder) {
  GameObject* a = Object("A", {0.0f, 0.0f, 0.0f});
  BoxCollider* boxA = Box(a, Vec3(1.0f));
  GameObject* b = Object("B", {1.2f, 0.0f, 0.0f});
  b->SetLayer(5);
  auto* sphereB = b->AddComponent<SphereCollider>();
  GameObject* far = Object("Far", {10.0f, 0.0f, 0.0f});
  Box(far, Vec3(1.0f));
  GameObject* zone = Object("Zone", {0.5f, 0.0f, 0.0f});
  Box(zone, Vec3(3.0f), true);
  GameObject* car = Object("Car", {0.5f, 1.0f, 0.0f});
  Rigidbody* body = Body(car, 1.0f, false);
  GameObject* part = Object("Part", {0.0f, 0.0f, 0.0f}, car);
  BoxCollider* partBox = Box(part, Vec3(0.5f));
  Box(Object("Roof", {0.0f, 2.0f, 0.0f}, car), Vec3(0.5f));  // same body, not touched

  std::vector<Collider*> found;
  EXPECT_EQ(Physics::OverlapBox(engine, {0.5f, 0.0f, 0.0f}, {0.6f, 0.9f, 0.5f}, Quat(1, 0, 0, 0),
                                kAllLayers, found),
            3);
  EXPECT_EQ(found, (std::vector<Collider*>{boxA, sphereB, partBox}));
  EXPECT_EQ(partBox->attachedRigidbody(), body);
  // The same list is passed again: each query replaces its content instead of adding to it.
  EXPECT_EQ(Physics::OverlapBox(engine, {0.5f, 0.0f, 0.0f}, {0.6f, 0.9f, 0.5f}, Quat(1, 0, 0, 0),
                                Layers({5}), found),
            1);
  EXPECT_EQ(found, (std::vector<Collider*>{sphereB}));
  EXPECT_EQ(Physics::OverlapBox(engine, {0.0f, -5.0f, 0.0f}, Vec3(0.5f), Quat(1, 0, 0, 0),
                                kAllLayers, found),
            0);
  EXPECT_TRUE(found.empty());
}

// Switching off must show in queries at once, before any step; switching on again is checked after
// a step.
TEST_F(PhysicsTest, DeactivatedOrDisabledCollidersLeaveQueriesAndComeBack) {
  GameObject* wall = Object("Wall", {0.0f, 0.0f, 5.0f});
  BoxCollider* box = Box(wall, Vec3(1.0f));
  std::vector<Collider*> found;
  const auto overlaps = [&] {
    // Returns the number found and refills the list, with a small query box well inside the wall.
    return Physics::OverlapBox(engine, {0, 0, 5}, Vec3(0.2f), Quat(1, 0, 0, 0), kAllLayers, found);
  };
  ASSERT_TRUE(Ray({0, 0, 0}, {0, 0, 1}, 10.0f, kAllLayers));
  ASSERT_EQ(overlaps(), 1);

  wall->SetActive(false);
  EXPECT_FALSE(Ray({0, 0, 0}, {0, 0, 1}, 10.0f, kAllLayers));  // at once
  EXPECT_EQ(overlaps(), 0);
  Step();
  EXPECT_FALSE(Ray({0, 0, 0}, {0, 0, 1}, 10.0f, kAllLayers));
  wall->SetActive(true);
  Step();
  EXPECT_TRUE(Ray({0, 0, 0}, {0, 0, 1}, 10.0f, kAllLayers));
  EXPECT_EQ(overlaps(), 1);

  box->enabled = false;
  EXPECT_FALSE(Ray({0, 0, 0}, {0, 0, 1}, 10.0f, kAllLayers));
  Step();
  EXPECT_FALSE(Ray({0, 0, 0}, {0, 0, 1}, 10.0f, kAllLayers));
  box->enabled = true;
  Step();
  EXPECT_TRUE(Ray({0, 0, 0}, {0, 0, 1}, 10.0f, kAllLayers));

  engine.Destroy(wall);
  Step();
  EXPECT_FALSE(Ray({0, 0, 0}, {0, 0, 1}, 10.0f, kAllLayers));
}

// An engine without InstallPhysics has no world behind its components. Bodies then act as plain
// stores for what was set, and forces, gravity and steps change nothing.
TEST_F(PhysicsTest, WithoutAWorldBodiesKeepTheirStateAndQueriesFindNothing) {
  Engine bare;
  Scene& bareScene = bare.CreateScene("Bare");
  GameObject* object = bareScene.CreateObject("Thing");
  auto* body = object->AddComponent<Rigidbody>();
  object->AddComponent<BoxCollider>();
  body->SetVelocity({1.5f, -2.0f, 3.0f});
  body->SetAngularVelocity({0.0f, 4.0f, 0.0f});
  body->AddForce({100, 0, 0}, ForceMode::VelocityChange);
  body->SetKinematic(true);
  body->SetCenterOfMass({0, 1, 0});
  bare.RunFrame(kStep);
  EXPECT_EQ(body->velocity(), Vec3(1.5f, -2.0f, 3.0f));
  EXPECT_EQ(body->angularVelocity(), Vec3(0.0f, 4.0f, 0.0f));
  EXPECT_EQ(body->centerOfMass(), Vec3(0, 1, 0));
  EXPECT_EQ(body->position(), Vec3(0.0f));
  RaycastHit hit;
  EXPECT_FALSE(Physics::Raycast(bare, {0, 5, 0}, {0, -1, 0}, 10.0f, kAllLayers, hit));
  // Starts with a leftover entry to show that the list is emptied even when there is no world to
  // ask.
  std::vector<Collider*> found{nullptr};
  EXPECT_EQ(Physics::OverlapBox(bare, Vec3(0.0f), Vec3(1.0f), Quat(1, 0, 0, 0), kAllLayers, found),
            0);
  EXPECT_TRUE(found.empty());
}

// --- Events ---------------------------------------------------------------------------------

TEST_F(PhysicsTest, ABodyFallingThroughATriggerEntersThenLeavesAndBothSidesAreTold) {
  // The zone covers y = -0.5 to 0.5. The ball's bottom starts at 2.75 and falls 2.25 to the top
  // face, about 34 steps; it has left after about 44, well within the 80 run.
  GameObject* zone = Object("Zone", {0.0f, 0.0f, 0.0f});
  Box(zone, {4.0f, 1.0f, 4.0f}, true);
  auto* zoneLog = zone->AddComponent<ContactLog>();
  GameObject* ball = Object("Ball", {0.0f, 3.0f, 0.0f});
  Body(ball);
  ball->AddComponent<SphereCollider>()->radius = 0.25f;
  auto* ballLog = ball->AddComponent<ContactLog>();

  // Negative means not entered yet, so the position check below runs once, right after the step
  // that reported the entry.
  long long entered = -1;
  for (int i = 0; i < 80; ++i) {
    Step();
    if (entered < 0 && zoneLog->Count("enter") == 1) {
      entered = engine.time().frameCount;
      // The crossing was recent: the ball's bottom is at most a few steps past the top face.
      EXPECT_LT(ball->transform().position().y - 0.25f, 0.5f);
      EXPECT_GT(ball->transform().position().y - 0.25f, 0.0f);
    }
  }
  // Exactly two entries: being inside for several steps must not repeat the enter event.
  ASSERT_EQ(zoneLog->entries.size(), 2u);
  EXPECT_EQ(zoneLog->entries[0].what, "enter");
  EXPECT_EQ(zoneLog->entries[0].other, "Ball");
  EXPECT_EQ(zoneLog->entries[1].what, "exit");
  EXPECT_EQ(zoneLog->entries[1].other, "Ball");
  EXPECT_LT(zoneLog->entries[0].frame, zoneLog->entries[1].frame);
  ASSERT_EQ(ballLog->entries.size(), 2u);
  EXPECT_EQ(ballLog->entries[0].what, "enter");
  EXPECT_EQ(ballLog->entries[0].other, "Zone");
  EXPECT_EQ(ballLog->entries[1].what, "exit");
  EXPECT_EQ(ballLog->entries[0].frame, zoneLog->entries[0].frame);
  EXPECT_EQ(ballLog->entries[1].frame, zoneLog->entries[1].frame);
  EXPECT_EQ(ballLog->Count("collision"), 0);         // triggers have no contacts
  EXPECT_LT(ball->transform().position().y, -1.0f);  // and do not stop anything
}

TEST_F(PhysicsTest, ABodyWithATriggerOfItsOwnMeetsAZoneThroughThatTriggerAlone) {
  // A car-like body: a solid box and a nose on children, and a trigger box of its own on its
  // root, dropped through a zone of no body. Zone and body hear of the body's own box, once in
  // and once out; the solid parts are never named. Another zone riding on a body still meets
  // the solid parts.
  GameObject* zone = Object("Zone", {0.0f, 0.0f, 0.0f});
  Box(zone, {4.0f, 1.0f, 4.0f}, true);
  auto* zoneLog = zone->AddComponent<ContactLog>();
  GameObject* car = Object("Car", {0.0f, 3.0f, 0.0f});
  Body(car);
  Box(car, {0.4f, 0.2f, 0.8f}, true);
  Box(Object("Body", {0.0f, 0.0f, 0.0f}, car), {0.5f, 0.2f, 0.9f});
  Box(Object("Nose", {0.0f, 0.0f, 0.5f}, car), {0.3f, 0.1f, 0.2f});
  auto* carLog = car->AddComponent<ContactLog>();
  GameObject* carrier = Object("Carrier", {0.0f, 2.0f, 0.0f});
  // Kinematic, so the carrier stays put at y = 2 while the car, starting at 3, falls through it
  // before it reaches the zone.
  Body(carrier, 1.0f, false)->isKinematic = true;
  Box(carrier, {3.0f, 0.2f, 3.0f}, true);
  auto* carrierLog = carrier->AddComponent<ContactLog>();
  for (int i = 0; i < 80; ++i) Step();

  ASSERT_EQ(zoneLog->entries.size(), 2u);
  for (const auto& entry : zoneLog->entries) EXPECT_EQ(entry.other, "Car") << entry.what;
  EXPECT_EQ(zoneLog->entries[0].what, "enter");
  EXPECT_EQ(zoneLog->entries[1].what, "exit");
  // The car's log also holds what happened with the carrier, so the entries are filtered by name
  // before they are counted.
  EXPECT_EQ(std::count_if(carLog->entries.begin(), carLog->entries.end(),
                          [](const auto& entry) { return entry.other == "Zone"; }),
            2);
  // The carrier's zone rides on a body: the falling body's solid parts pass through it too.
  int parts = 0;
  for (const auto& entry : carrierLog->entries)
    parts += entry.what == "enter" && (entry.other == "Body" || entry.other == "Nose") ? 1 : 0;
  EXPECT_EQ(parts, 2);
}

// The two crates stand inside the zone without touching each other, so the zone's log holds
// nothing but their own entries and exits.
TEST_F(PhysicsTest, TriggerPairsEndWhenASideLeavesButNotWhenItIsDestroyed) {
  GameObject* zone = Object("Zone", {0.0f, 0.0f, 0.0f});
  Box(zone, Vec3(4.0f), true);
  auto* zoneLog = zone->AddComponent<ContactLog>();
  GameObject* crate = Object("Crate", {0.0f, 0.0f, 0.0f});
  Body(crate, 1.0f, false);
  Box(crate, Vec3(0.5f));
  GameObject* other = Object("Other", {1.0f, 0.0f, 0.0f});
  Body(other, 1.0f, false);
  Box(other, Vec3(0.5f));
  Step(2);
  ASSERT_EQ(zoneLog->Count("enter"), 2);

  // A deactivated collider still exists, so the exit can name it. Switching it on again while
  // still inside counts as a new entry, the third.
  crate->SetActive(false);
  Step();
  ASSERT_EQ(zoneLog->Count("exit"), 1);
  EXPECT_EQ(zoneLog->entries.back().other, "Crate");
  crate->SetActive(true);
  Step(2);
  EXPECT_EQ(zoneLog->Count("enter"), 3);

  engine.Destroy(other);
  Step(3);
  EXPECT_EQ(zoneLog->Count("exit"), 1);  // nothing to hand over: the collider is gone
}

TEST_F(PhysicsTest, ADroppedBoxReportsItsImpactSpeedToBothSides) {
  GameObject* ground = Ground();
  auto* groundLog = ground->AddComponent<ContactLog>();
  GameObject* crate = Object("Crate", {0.0f, 2.0f, 0.0f});
  Rigidbody* body = Body(crate);
  Box(crate, Vec3(0.5f));
  auto* crateLog = crate->AddComponent<ContactLog>();

  // The crate's lower face starts at 1.75 and lands after about 0.6 s, or 30 steps. The remaining
  // steps let it rest, and the lasting contact must not be reported again.
  Step(60);
  ASSERT_EQ(crateLog->Count("collision"), 1);
  ASSERT_EQ(groundLog->Count("collision"), 1);
  const Collision& hit = crateLog->entries[0].collision;
  EXPECT_EQ(hit.collider, ground->GetComponent<BoxCollider>());
  EXPECT_EQ(hit.rigidbody, nullptr);
  EXPECT_EQ(hit.gameObject, ground);
  // The velocity the box had going into the step of the impact.
  const float impact = std::sqrt(2.0f * 9.81f * 1.75f);
  // Each side receives its own velocity relative to the other, so the falling box sees about -5.86
  // and the ground the opposite. The tolerance covers one step of gravity, about 0.2, since the
  // fall is computed in steps.
  EXPECT_NEAR(hit.relativeVelocity.y, -impact, 0.25f);
  EXPECT_NEAR(hit.relativeVelocity.x, 0.0f, 1e-4f);
  EXPECT_NEAR(hit.relativeVelocity.z, 0.0f, 1e-4f);
  ASSERT_GE(hit.contactCount, 1);
  for (int i = 0; i < hit.contactCount; ++i) {
    EXPECT_NEAR(hit.contacts[i].normal.y, 1.0f, 1e-3f);  // from the ground toward the box
    EXPECT_NEAR(hit.contacts[i].point.y, 0.0f, 0.15f);
  }
  const Collision& seen = groundLog->entries[0].collision;
  EXPECT_EQ(seen.rigidbody, body);
  EXPECT_EQ(seen.gameObject, crate);
  EXPECT_EQ(seen.relativeVelocity, -hit.relativeVelocity);
  EXPECT_NEAR(seen.contacts[0].normal.y, -1.0f, 1e-3f);
  EXPECT_EQ(groundLog->entries[0].frame, crateLog->entries[0].frame);
  // The box comes to rest on the ground.
  EXPECT_NEAR(crate->transform().position().y, 0.25f, 0.02f);
}

// Compares the reported speed with the one the crate had in FixedUpdate of the same frame. After
// the step the contact has already slowed the crate, so a later reading would not match.
TEST_F(PhysicsTest, TheRelativeVelocityIsTheSnapshotBeforeTheStep) {
  Ground();
  GameObject* crate = Object("Crate", {0.0f, 1.0f, 0.0f});
  Body(crate);
  Box(crate, Vec3(0.5f));
  auto* log = crate->AddComponent<ContactLog>();
  Vec3 beforeImpact{0.0f};
  // Stops at the first collision, before another FixedUpdate can overwrite the stored velocity.
  for (int i = 0; i < 60 && log->Count("collision") == 0; ++i) {
    Step();
    if (log->Count("collision") == 0) continue;
    beforeImpact = log->velocityBeforeStep;
  }
  ASSERT_EQ(log->Count("collision"), 1);
  // A fall of 0.75 gives about 3.8, so the check is not comparing two values near zero.
  EXPECT_LT(beforeImpact.y, -3.0f);
  const Vec3 relative = log->entries[0].collision.relativeVelocity;
  EXPECT_NEAR(relative.y, beforeImpact.y, 1e-4f);
}

// Destroys what enters its trigger and makes a new collider each time.
class Wrecker final : public Component {
  PITLANE_TYPE(Wrecker)

 public:
  int created = 0;
  void OnTriggerEnter(Collider& other) override {
    engine().Destroy(&other.gameObject());
    GameObject* spawned = scene().CreateObject("Spawned");
    // Far outside the trigger's reach of 2 units, so the new collider does not enter it and set
    // off another round.
    spawned->transform().SetPosition({20.0f, 0.0f, 0.0f});
    spawned->AddComponent<BoxCollider>();
    ++created;
  }
};

// Destroys its own object on contact and drops a new body in its place.
class Fragile final : public Component {
  PITLANE_TYPE(Fragile)

 public:
  // Still reads its own transform after asking for its destruction, so the object has to stay
  // usable until the callback returns.
  void OnCollisionEnter(const Collision&) override {
    engine().Destroy(&gameObject());
    GameObject* shard = scene().CreateObject("Shard");
    shard->transform().SetPosition(transform().position() + Vec3(0.0f, 1.0f, 0.0f));
    shard->AddComponent<Rigidbody>();
    shard->AddComponent<SphereCollider>()->radius = 0.1f;
  }
};

TEST_F(PhysicsTest, CallbacksMayDestroyAndCreateObjects) {
  GameObject* zone = Object("Zone", {0.0f, 0.0f, 0.0f});
  Box(zone, {4.0f, 1.0f, 4.0f}, true);
  auto* wrecker = zone->AddComponent<Wrecker>();
  for (int i = 0; i < 3; ++i) {
    // The balls start at different heights, so they enter the trigger in different steps and each
    // one changes the world from within a callback.
    GameObject* ball = Object("Ball", {static_cast<float>(i) - 1.0f, 1.0f + 0.5f * i, 0.0f});
    Body(ball);
    ball->AddComponent<SphereCollider>()->radius = 0.2f;
  }
  GameObject* glass = Object("Glass", {5.0f, 0.0f, 0.0f});
  Body(glass);
  Box(glass, Vec3(0.3f));
  glass->AddComponent<Fragile>();
  // Puts the slab's centre at -3.5 and so its top face at -3, where a shard of radius 0.1 comes to
  // rest at -2.9. The glass lands after about 38 steps and its shard about 23 later, within the
  // 100 run.
  Ground()->transform().SetPosition({0.0f, -3.5f, 0.0f});
  Step(100);
  EXPECT_EQ(wrecker->created, 3);
  EXPECT_EQ(engine.Find("Ball"), nullptr);
  EXPECT_EQ(engine.Find("Glass"), nullptr);
  GameObject* shard = engine.Find("Shard");
  ASSERT_NE(shard, nullptr);
  EXPECT_NEAR(shard->transform().position().y, -2.9f, 0.05f);  // fell and rests on the ground
  EXPECT_TRUE(Ray({20, 5, 0}, {0, -1, 0}, 10.0f, kAllLayers));
}

// --- Bodies ---------------------------------------------------------------------------------

TEST_F(PhysicsTest, KinematicBodiesFreezeAndRestoreTheirVelocityExactly) {
  GameObject* crate = Object("Crate", {0.0f, 5.0f, 0.0f});
  Rigidbody* body = Body(crate, 2.0f);
  Box(crate, Vec3(0.5f));
  Step();
  // Fractions that a float holds exactly. Velocities must come back from a freeze unchanged to the
  // last bit, which is why the checks below use equality.
  const Vec3 velocity{1.25f, 0.5f, -3.0f};
  body->SetVelocity(velocity);
  body->SetAngularVelocity({0.0f, 0.75f, 0.0f});
  const Vec3 frozenAt = crate->transform().position();

  body->SetKinematic(true);
  EXPECT_TRUE(body->isKinematic);
  Step(10);
  EXPECT_EQ(crate->transform().position(), frozenAt);
  EXPECT_EQ(body->velocity(), velocity);
  body->AddForce({0, 1000, 0}, ForceMode::Impulse);  // ignored while frozen
  const Vec3 changed{-0.125f, 2.0f, 0.375f};
  // Setting the velocity while frozen does not move the body, but the value is what it continues
  // with once released.
  body->SetVelocity(changed);
  Step(3);
  EXPECT_EQ(crate->transform().position(), frozenAt);

  body->SetKinematic(false);
  EXPECT_EQ(body->velocity(), changed);
  EXPECT_EQ(body->angularVelocity(), Vec3(0.0f, 0.75f, 0.0f));
  // Mass and gravity are back.
  body->AddForce({2.0f, 0.0f, 0.0f}, ForceMode::Impulse);
  // An impulse of 2 on 2 kg adds 1; a mass lost in the freeze would show here.
  EXPECT_FLOAT_EQ(body->velocity().x, changed.x + 1.0f);
  const Vec3 before = body->velocity();
  Step();
  EXPECT_NEAR(body->velocity().y, before.y - 9.81f * kStep, 1e-4f);
  EXPECT_NEAR(crate->transform().position().x, frozenAt.x + before.x * kStep, 1e-4f);

  // Writing the authored flag works as well.
  body->isKinematic = true;
  // Unlike SetKinematic, writing the field is picked up by the step, so the position to hold is
  // read after one has run.
  Step();
  const Vec3 held = crate->transform().position();
  Step(5);
  EXPECT_EQ(crate->transform().position(), held);
}

TEST_F(PhysicsTest, FrozenWhereTheyStandBodiesKeepTheirContactsAndGoOnAsIfNeverFrozen) {
  // Two crates pushed against each other on the ground, run twice: straight through, and
  // frozen for a while halfway.
  struct Run {
    std::vector<Vec3> positions;
    int collisions = 0;
  };
  const auto run = [this](bool freeze) {
    // A scene of its own for each run, unloaded at the end, so the second pair of crates does not
    // meet the first.
    scene = &engine.CreateScene(freeze ? "Frozen" : "Straight");
    GameObject* ground = Ground();
    (void)ground;
    std::vector<Rigidbody*> bodies;
    std::vector<ContactLog*> logs;
    for (int i = 0; i < 2; ++i) {
      // Centres 0.6 apart leave a gap of 0.1, so the pushed crate first slides and then hits the
      // other: both runs contain friction, an impact and a lasting push.
      GameObject* crate = Object("Crate", {0.6f * static_cast<float>(i), 0.25f, 0.0f});
      bodies.push_back(Body(crate, 2.0f));
      Box(crate, Vec3(0.5f));
      logs.push_back(crate->AddComponent<ContactLog>());
    }
    Run result;
    for (int step = 0; step < 120; ++step) {
      bodies[0]->AddForce({30.0f, 0.0f, 0.0f});
      if (freeze && step == 60) {
        for (Rigidbody* body : bodies) body->SetKinematic(true);
        Step(50);
        for (Rigidbody* body : bodies) body->SetKinematic(false);
        // Forces last one step and the frozen steps use up the one given above, so the push is
        // given again; without it step 60 would lack its force and the runs would part.
        bodies[0]->AddForce({30.0f, 0.0f, 0.0f});
      }
      Step();
      // Places are recorded outside the frozen stretch, so both runs yield 240 entries that can be
      // compared one by one.
      for (Rigidbody* body : bodies) result.positions.push_back(body->position());
    }
    for (ContactLog* log : logs) result.collisions += log->Count("collision");
    engine.UnloadScene(*scene);
    return result;
  };
  const Run straight = run(false);
  const Run frozen = run(true);
  EXPECT_EQ(frozen.collisions, straight.collisions) << "letting go reports no touch anew";
  ASSERT_EQ(frozen.positions.size(), straight.positions.size());
  for (std::size_t i = 0; i < straight.positions.size(); ++i)
    ASSERT_EQ(frozen.positions[i], straight.positions[i]) << "position " << i;
}

TEST_F(PhysicsTest, ABodyMovedWhileFrozenOrCreatedFrozenMeetsTheGroundWhenLetGo) {
  Ground();
  GameObject* moved = Object("Moved", {0.0f, 0.25f, 0.0f});
  Rigidbody* body = Body(moved);
  Box(moved, Vec3(0.5f));
  auto* log = moved->AddComponent<ContactLog>();
  GameObject* born = Object("Born", {-5.0f, 2.0f, 0.0f});
  Rigidbody* frozenBorn = Body(born);
  // Set before the first step, so this body has never moved freely when it is released.
  frozenBorn->isKinematic = true;
  Box(born, Vec3(0.5f));
  Step(30);
  body->SetKinematic(true);
  // Carried far across the ground while frozen, then dropped from above it.
  for (int i = 1; i <= 20; ++i) {
    // Ends at x = 10, y = 2, z = 5, still over the slab, with its lower face 1.75 above it.
    body->MovePosition({0.5f * static_cast<float>(i), 2.0f, 5.0f});
    Step();
  }
  // Read before the release, so that exactly one more touch, the landing, is expected afterwards.
  const int touches = log->Count("collision");
  body->SetKinematic(false);
  frozenBorn->SetKinematic(false);
  Step(90);
  EXPECT_NEAR(moved->transform().position().y, 0.25f, 0.02f) << "fell through the ground";
  EXPECT_EQ(log->Count("collision"), touches + 1);
  EXPECT_NEAR(born->transform().position().y, 0.25f, 0.02f) << "never fell";
}

// A body's velocity is that of its centre of mass, so moving the centre must adjust the stored
// velocity while object, rotation and motion stay as they were.
TEST_F(PhysicsTest, MovingTheCentreOfMassKeepsTheObjectAndItsMotion) {
  GameObject* car = Object("Car", {1.0f, 2.0f, 3.0f});
  Rigidbody* body = Body(car, 1.0f, false);
  Box(Object("Shell", {0.0f, 0.0f, 0.0f}, car), {1.0f, 0.5f, 2.0f});
  body->angularDrag = 0.0f;
  Step();
  body->SetVelocity({2.0f, 0.0f, 0.0f});
  const Vec3 placed = car->transform().position();
  const Quat turned = car->transform().rotation();

  body->SetCenterOfMass({0.3f, -0.2f, 0.1f});
  EXPECT_EQ(car->transform().position(), placed);
  EXPECT_EQ(body->position(), placed);
  EXPECT_EQ(car->transform().rotation(), turned);
  EXPECT_EQ(body->centerOfMass(), Vec3(0.3f, -0.2f, 0.1f));
  EXPECT_NEAR(glm::length(body->worldCenterOfMass() - (placed + Vec3(0.3f, -0.2f, 0.1f))), 0.0f,
              1e-5f);
  EXPECT_NEAR(glm::length(body->velocity() - Vec3(2.0f, 0.0f, 0.0f)), 0.0f, 1e-6f);
  Step();
  EXPECT_NEAR(glm::length(car->transform().position() - (placed + Vec3(2.0f * kStep, 0, 0))), 0.0f,
              1e-5f);

  // Spinning: the new centre keeps the velocity it had as a point of the body.
  body->SetAngularVelocity({0.0f, 2.0f, 0.0f});
  const Vec3 target = car->transform().position() + Vec3(-0.4f, 0.1f, 0.5f);
  // Read before the centre moves. The new centre lies (-0.7, 0.3, 0.4) from the old one; a spin of
  // 2 about y adds (0.8, 0, 1.4) there, so the velocity becomes (2.8, 0, 1.4).
  const Vec3 expected = body->GetPointVelocity(target);
  const Vec3 before = car->transform().position();
  body->SetCenterOfMass({-0.4f, 0.1f, 0.5f});
  EXPECT_EQ(car->transform().position(), before);
  EXPECT_NEAR(glm::length(body->velocity() - expected), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::length(body->angularVelocity() - Vec3(0.0f, 2.0f, 0.0f)), 0.0f, 1e-6f);
  // Setting the same centre again changes nothing at all.
  const Vec3 velocity = body->velocity();
  body->SetCenterOfMass({-0.4f, 0.1f, 0.5f});
  EXPECT_EQ(body->velocity(), velocity);
}

TEST_F(PhysicsTest, ForcesAtAPointTurnTheBody) {
  GameObject* crate = Object("Crate", {0.0f, 0.0f, 0.0f});
  Rigidbody* body = Body(crate, 1.0f, false);
  body->angularDrag = 0.0f;
  Box(crate, Vec3(1.0f));
  Step();
  // The lever of 1 along x and the push of 10 along y give a torque of 10 about z; the push still
  // moves the centre as if applied there: 10 × 0.02 = 0.2.
  body->AddForceAtPosition({0.0f, 10.0f, 0.0f}, body->worldCenterOfMass() + Vec3(1, 0, 0));
  Step();
  // Torque (0, 0, 10) on a unit cube of 1 kg (I = 1/6): 60 rad/s² for one step.
  EXPECT_NEAR(body->angularVelocity().z, 1.2f, 0.01f);
  EXPECT_NEAR(body->angularVelocity().x, 0.0f, 1e-5f);
  EXPECT_NEAR(body->angularVelocity().y, 0.0f, 1e-5f);
  EXPECT_NEAR(body->velocity().y, 0.2f, 1e-5f);
  Step(10);
  // Eleven steps at 1.2 rad/s turn the crate by about 15 degrees, which shows that the spin
  // reaches the object's transform.
  EXPECT_GT(EulerFromQuat(crate->transform().rotation()).z, 5.0f);

  // A push through the centre does not turn it.
  GameObject* other = Object("Other", {5.0f, 0.0f, 0.0f});
  Rigidbody* straight = Body(other, 1.0f, false);
  Box(other, Vec3(1.0f));
  Step();
  straight->AddForceAtPosition({0.0f, 10.0f, 0.0f}, straight->worldCenterOfMass());
  Step();
  EXPECT_EQ(straight->angularVelocity(), Vec3(0.0f));
}

TEST_F(PhysicsTest, ForceModesFollowTheirDefinitions) {
  struct Case {
    ForceMode mode;
    float immediate;  // velocity change before the step
    float afterStep;  // velocity after the step
  };
  // 2 kg, push of 2 along x; drag 0.
  const Case cases[] = {{ForceMode::Force, 0.0f, 2.0f / 2.0f * kStep},
                        {ForceMode::Acceleration, 0.0f, 2.0f * kStep},
                        {ForceMode::Impulse, 1.0f, 1.0f},
                        {ForceMode::VelocityChange, 2.0f, 2.0f}};
  for (const Case& c : cases) {
    GameObject* crate = Object("Crate", {0.0f, 0.0f, 0.0f});
    Rigidbody* body = Body(crate, 2.0f, false);
    Box(crate, Vec3(1.0f));
    body->AddForce({2.0f, 0.0f, 0.0f}, c.mode);
    // Impulse and VelocityChange act at once, 2 / 2 = 1 and 2, while Force and Acceleration wait
    // for the step and then give 0.02 and 0.04.
    EXPECT_NEAR(body->velocity().x, c.immediate, 1e-6f) << static_cast<int>(c.mode);
    Step();
    EXPECT_NEAR(body->velocity().x, c.afterStep, 1e-6f) << static_cast<int>(c.mode);
    Step();
    EXPECT_NEAR(body->velocity().x, c.afterStep, 1e-6f) << "forces last one step";

    // A velocity change ignores inertia, so 3 goes straight into the spin.
    body->AddRelativeTorque({0.0f, 3.0f, 0.0f}, ForceMode::VelocityChange);
    EXPECT_NEAR(body->angularVelocity().y, 3.0f, 1e-6f);
    // The next case builds its crate in the same place, so this one has to be gone by then or the
    // two would overlap and push each other.
    engine.Destroy(crate);
    Step();
  }
}

TEST_F(PhysicsTest, DragScalesVelocityByOneOverOnePlusDragTimesStep) {
  GameObject* crate = Object("Crate", {0.0f, 0.0f, 0.0f});
  Rigidbody* body = Body(crate, 1.0f, false);
  Box(crate, Vec3(1.0f));
  body->drag = 2.0f;
  body->angularDrag = 4.0f;
  body->SetVelocity({5.0f, 0.0f, 0.0f});
  body->SetAngularVelocity({0.0f, 1.0f, 0.0f});
  Step();
  // With drag 2 and a 0.02 s step the factor is 1 / 1.04: 5 becomes about 4.81. Spin uses 1 /
  // 1.08.
  EXPECT_NEAR(body->velocity().x, 5.0f / (1.0f + 2.0f * kStep), 1e-5f);
  EXPECT_NEAR(body->angularVelocity().y, 1.0f / (1.0f + 4.0f * kStep), 1e-5f);
  // After the step's forces, as common engines do it.
  body->AddForce({10.0f, 0.0f, 0.0f}, ForceMode::Acceleration);
  const float before = body->velocity().x;
  Step();
  EXPECT_NEAR(body->velocity().x, (before + 10.0f * kStep) / (1.0f + 2.0f * kStep), 1e-5f);
}

TEST_F(PhysicsTest, NonFiniteValuesAreRefusedWithOneWarning) {
  // The same falling box in two worlds; one of them is fed bad values.
  Engine twinEngine;
  InstallPhysics(twinEngine);
  Scene& twinScene = twinEngine.CreateScene("Twin");
  // Both worlds get their box from the same code, so the name is the one thing that differs before
  // the bad values come.
  const auto build = [](Scene& where, const char* name) {
    GameObject* crate = where.CreateObject(name);
    crate->transform().SetPosition({0.0f, 3.0f, 0.0f});
    auto* body = crate->AddComponent<Rigidbody>();
    crate->AddComponent<BoxCollider>()->size = Vec3(0.5f);
    return body;
  };
  Rigidbody* victim = build(*scene, "Victim");
  Rigidbody* twin = build(twinScene, "Twin");
  for (Engine* world : {&engine, &twinEngine}) world->RunFrame(kStep);
  for (Rigidbody* body : {victim, twin}) {
    body->SetVelocity({0.5f, 1.0f, 0.0f});
    body->SetAngularVelocity({0.0f, 1.0f, 0.5f});
  }
  // Clears what the setup may have logged, so the count below belongs to the refused calls alone.
  Log::ClearCaptured();
  const Vec3 position = victim->position();
  const Vec3 velocity = victim->velocity();
  const Vec3 nan{kNaN, 0.0f, 0.0f};
  const Vec3 inf{0.0f, -kInf, 0.0f};
  victim->AddForce(nan);
  victim->AddForce(inf, ForceMode::Impulse);
  victim->AddRelativeForce(nan);
  victim->AddForceAtPosition({0, 1, 0}, nan);
  victim->AddTorque(inf);
  victim->AddRelativeTorque(nan, ForceMode::VelocityChange);
  victim->SetVelocity(nan);
  victim->SetAngularVelocity(inf);
  victim->MovePosition(inf);
  victim->MoveRotation(Quat(kNaN, 0, 0, 0));
  // A quaternion of length zero is finite but describes no rotation, so it is refused like the
  // others; the same goes for the negative mass below.
  victim->MoveRotation(Quat(0, 0, 0, 0));
  victim->SetMass(kNaN);
  victim->SetMass(-1.0f);
  victim->SetCenterOfMass(nan);
  EXPECT_EQ(victim->position(), position);
  EXPECT_EQ(victim->velocity(), velocity);
  EXPECT_EQ(victim->mass, 1.0f);
  EXPECT_EQ(victim->centerOfMass(), Vec3(0.0f));

  int warnings = 0;
  for (const Log::Line& line : Log::Captured())
    if (line.level == Log::Level::Warning) {
      ++warnings;
      // Fourteen bad calls give one warning, which names the object and the first call refused, so
      // a value that is bad on every frame does not flood the log.
      EXPECT_NE(line.text.find("Victim"), std::string::npos) << line.text;
      EXPECT_NE(line.text.find("AddForce"), std::string::npos) << line.text;
    }
  EXPECT_EQ(warnings, 1);

  // The victim goes on exactly like its twin.
  for (int i = 0; i < 20; ++i)
    for (Engine* world : {&engine, &twinEngine}) world->RunFrame(kStep);
  // Exact equality shows that the refused calls left no trace, not even a queued force or a
  // changed rounding.
  EXPECT_EQ(victim->velocity(), twin->velocity());
  EXPECT_EQ(victim->position(), twin->position());
  EXPECT_EQ(victim->rotation(), twin->rotation());
}

TEST_F(PhysicsTest, MovesTeleportTheBodyAndItsObject) {
  Ground();
  GameObject* crate = Object("Crate", {0.0f, 0.25f, 0.0f});
  Rigidbody* body = Body(crate);
  Box(crate, Vec3(0.5f));
  Step(5);
  body->MovePosition({5.0f, 0.25f, 0.0f});
  EXPECT_EQ(crate->transform().position(), Vec3(5.0f, 0.25f, 0.0f));
  RaycastHit hit;
  ASSERT_TRUE(Ray({5, 3, 0}, {0, -1, 0}, 10.0f, kAllLayers, &hit));
  EXPECT_EQ(hit.rigidbody, body);
  const Quat turn = QuatFromEuler({0.0f, 30.0f, 0.0f});
  body->MoveRotation(turn);
  // A quaternion and its negative describe the same rotation, so the absolute value of the dot
  // product is compared with 1.
  EXPECT_NEAR(std::abs(glm::dot(crate->transform().rotation(), turn)), 1.0f, 1e-6f);
  EXPECT_EQ(crate->transform().position(), Vec3(5.0f, 0.25f, 0.0f));
  Step();
  EXPECT_NEAR(crate->transform().position().x, 5.0f, 1e-3f);
  EXPECT_NEAR(EulerFromQuat(crate->transform().rotation()).y, 30.0f, 0.01f);

  // Moving the object by hand moves the body at the next step.
  crate->transform().SetPosition({-4.0f, 0.25f, 0.0f});
  Step();
  EXPECT_NEAR(body->position().x, -4.0f, 0.01f);
  ASSERT_TRUE(Ray({-4, 3, 0}, {0, -1, 0}, 10.0f, kAllLayers, &hit));
  EXPECT_EQ(hit.rigidbody, body);
}

TEST_F(PhysicsTest, ChildCollidersJoinTheNearestBodyAbove) {
  Ground();
  GameObject* car = Object("Car", {0.0f, 2.0f, 0.0f});
  Rigidbody* body = Body(car);
  auto* carLog = car->AddComponent<ContactLog>();
  GameObject* shell = Object("Shell", {0.0f, 0.5f, 0.0f}, car);
  BoxCollider* shellBox = Box(shell, {1.0f, 0.4f, 2.0f});
  auto* shellLog = shell->AddComponent<ContactLog>();
  // A grandchild of the car: the search for a body climbs past the shell, which has none.
  GameObject* nose = Object("Nose", {0.0f, 0.1f, 1.2f}, shell);
  auto* noseCapsule = nose->AddComponent<CapsuleCollider>();
  noseCapsule->radius = 0.2f;
  noseCapsule->height = 1.0f;
  noseCapsule->direction = 0;

  EXPECT_EQ(shellBox->attachedRigidbody(), body);
  EXPECT_EQ(noseCapsule->attachedRigidbody(), body);
  Step();
  // Automatic centre of mass: the volume-weighted centre of the solid colliders.
  // Shell 0.8 units³ at (0, 0.5, 0), nose capsule 0.109 units³ at (0, 0.6, 1.2).
  const float shellVolume = 0.8f;
  // The height of 1 includes both round ends, leaving a cylinder of 0.6 between two half spheres
  // of radius 0.2. With the shell's 0.8 this puts the centre at about (0, 0.512, 0.144).
  const float noseVolume = 3.14159265f * 0.04f * 0.6f + 4.0f / 3.0f * 3.14159265f * 0.008f;
  const Vec3 expected =
      (shellVolume * Vec3(0.0f, 0.5f, 0.0f) + noseVolume * Vec3(0.0f, 0.6f, 1.2f)) /
      (shellVolume + noseVolume);
  EXPECT_NEAR(glm::length(body->centerOfMass() - expected), 0.0f, 1e-5f);

  Step(100);
  // It rests on its lowest collider (the shell: 0.2 below the shell's centre), as one body.
  EXPECT_NEAR(car->transform().position().y, -0.3f, 0.02f);
  EXPECT_NEAR(shell->transform().position().y, 0.2f, 0.02f);
  RaycastHit hit;
  ASSERT_TRUE(Ray({0, 3, 0}, {0, -1, 0}, 10.0f, kAllLayers, &hit));
  EXPECT_EQ(hit.collider, shellBox);
  EXPECT_EQ(hit.rigidbody, body);
  EXPECT_NEAR(hit.point.y, 0.4f, 0.02f);
  // Runs at the nose's height and at z = 1.3, past the shell's end at z = 1, so the nose is the
  // first thing it can meet.
  ASSERT_TRUE(Ray({-3, 0.3f, 1.3f}, {1, 0, 0}, 10.0f, kAllLayers, &hit));
  EXPECT_EQ(hit.collider, noseCapsule);

  // Both the collider's object and the body's object hear of the landing.
  ASSERT_EQ(shellLog->Count("collision"), 1);
  ASSERT_EQ(carLog->Count("collision"), 1);
  EXPECT_EQ(carLog->entries[0].other, "Ground");
  EXPECT_EQ(carLog->entries[0].collision.relativeVelocity,
            shellLog->entries[0].collision.relativeVelocity);

  // Switching the shell (and the nose below it) off and adding a wheel changes the body's
  // shape, its centre of mass, and what it stands on.
  shell->SetActive(false);
  ASSERT_TRUE(Ray({0, 3, 0}, {0, -1, 0}, 10.0f, kAllLayers, &hit));
  EXPECT_EQ(hit.gameObject()->name(), "Ground");
  GameObject* wheel = Object("Wheel", {0.0f, 0.5f, -1.0f}, car);
  wheel->AddComponent<SphereCollider>()->radius = 0.1f;
  Step(100);
  // The sphere is now the only active solid collider, so the centre of mass is its own centre.
  EXPECT_NEAR(glm::length(body->centerOfMass() - Vec3(0.0f, 0.5f, -1.0f)), 0.0f, 1e-5f);
  EXPECT_NEAR(wheel->transform().position().y, 0.1f, 0.02f);
}

TEST_F(PhysicsTest, BoxesSlideOverTheInnerEdgesOfRoadMeshes) {
  // A flat grid of triangles, counter-clockwise from above; without the inner-edge
  // correction a fast box catches on their edges and is thrown about or falls through.
  GameObject* road = Object("Road", {0.0f, 0.0f, 0.0f});
  auto* mesh = road->AddComponent<MeshCollider>();
  constexpr int kCells = 10;
  constexpr float kCell = 2.0f;
  for (int z = 0; z <= kCells; ++z)
    for (int x = 0; x <= kCells; ++x)
      mesh->vertices.push_back({(x - kCells / 2) * kCell, 0.0f, (z - kCells / 2) * kCell});
  for (int z = 0; z < kCells; ++z)
    for (int x = 0; x < kCells; ++x) {
      // Corners are numbered row by row, 11 to a row: cell (0, 0) has a = 0, b = 1, c = 11 and d =
      // 12, giving the triangles 0, 11, 1 and 1, 11, 12. Changing their order would turn the faces
      // downward.
      const int a = z * (kCells + 1) + x, b = a + 1, c = a + kCells + 1, d = c + 1;
      mesh->triangles.insert(mesh->triangles.end(), {a, c, b, b, c, d});
    }
  // Without friction on either side the sideways speed lasts, so the end point can be computed: -8
  // + 6 × 2 s = 4. A crate that catches on an edge falls short of it.
  mesh->friction = 0.0f;
  GameObject* crate = Object("Crate", {-8.0f, 0.15f, 0.2f});
  Rigidbody* body = Body(crate);
  Box(crate, {0.6f, 0.3f, 0.6f})->friction = 0.0f;
  // Lets the crate settle first, so vertical motion measured later comes from crossing edges and
  // not from the landing.
  Step(30);
  body->SetVelocity({6.0f, 0.0f, 1.0f});
  float fastestUpOrDown = 0.0f;
  float lowest = 1.0f;
  for (int i = 0; i < 100; ++i) {
    Step();
    fastestUpOrDown = std::max(fastestUpOrDown, std::abs(body->velocity().y));
    lowest = std::min(lowest, crate->transform().position().y);
  }
  EXPECT_NEAR(crate->transform().position().x, 4.0f, 0.1f);
  EXPECT_LT(fastestUpOrDown, 0.3f);
  EXPECT_GT(lowest, 0.14f);
}

// --- Determinism ----------------------------------------------------------------------------

// 1,000 steps of bouncing, colliding, spinning bodies; every placement bit goes into the sum.
std::uint64_t BouncingChecksum() {
  // Uses an engine of its own, so two calls in one process start from the same state and share no
  // bodies.
  Engine engine;
  InstallPhysics(engine);
  Scene& scene = engine.CreateScene("Bounce");
  GameObject* ground = scene.CreateObject("Ground");
  ground->transform().SetPosition({0.0f, -0.5f, 0.0f});
  ground->AddComponent<BoxCollider>()->size = {20.0f, 1.0f, 20.0f};
  std::vector<GameObject*> movers;
  for (int i = 0; i < 6; ++i) {
    GameObject* object = scene.CreateObject("Mover" + std::to_string(i));
    // Offsets and tilts grow with the index, so the movers land at different times and hit each
    // other off centre, which brings many contacts and rotations into the sum.
    object->transform().SetPosition({0.3f * i - 0.7f, 1.0f + 0.7f * i, 0.2f * (i % 3)});
    object->transform().SetRotation(QuatFromEuler({10.0f * i, 25.0f * i, 5.0f}));
    auto* body = object->AddComponent<Rigidbody>();
    body->mass = 1.0f + i;
    Collider* collider = nullptr;
    if (i % 3 == 0) {
      collider = object->AddComponent<SphereCollider>();
    } else if (i % 3 == 1) {
      auto* box = object->AddComponent<BoxCollider>();
      box->size = {0.8f, 0.5f, 1.2f};
      collider = box;
    } else {
      auto* capsule = object->AddComponent<CapsuleCollider>();
      capsule->radius = 0.25f;
      capsule->height = 1.2f;
      capsule->direction = 2;
      collider = capsule;
    }
    collider->restitution = 0.6f;
    body->SetAngularVelocity({0.5f * i, 1.0f, -0.3f * i});
    movers.push_back(object);
  }
  std::uint64_t sum = 1469598103934665603ull;
  // Mixes the raw bits, so a difference in the last digit or the sign of a zero changes the
  // result, which comparing rounded numbers would hide. The multiplication after each value makes
  // the order count as well.
  const auto mix = [&sum](float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    sum = (sum ^ bits) * 1099511628211ull;
  };
  // Adds 7 values for each of 6 movers per step, 42,000 in all, so a difference that later evens
  // out still shows.
  for (int step = 0; step < 1000; ++step) {
    engine.RunFrame(kStep);
    for (GameObject* object : movers) {
      const Vec3 p = object->transform().position();
      const Quat q = object->transform().rotation();
      for (float value : {p.x, p.y, p.z, q.w, q.x, q.y, q.z}) mix(value);
    }
  }
  return sum;
}

TEST(PhysicsDeterminism, ThousandStepsAreBitIdenticalAcrossRunsAndProcesses) {
  Log::SetQuiet(true);
  const std::uint64_t first = BouncingChecksum();
  // The child process takes this branch: it prints its sum and stops. It has to come before the
  // child is started below, or each child would start another.
  if (std::getenv("PITLANE_PHYSICS_CHECKSUM_ONLY") != nullptr) {
    std::printf("physics-checksum %llx\n", static_cast<unsigned long long>(first));
    return;
  }
  EXPECT_EQ(BouncingChecksum(), first);

  // Asks Linux for the path of the running program, so the child is the same binary whatever
  // directory the test was started from.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // The variable is set for the child alone and the quotes keep a path with spaces in one piece.
  // The filter repeats this test's name, so renaming the test means changing it here too.
  const std::string command =
      "PITLANE_PHYSICS_CHECKSUM_ONLY=1 '" + self +
      "' --gtest_filter=PhysicsDeterminism.ThousandStepsAreBitIdenticalAcrossRunsAndProcesses";
  FILE* child = popen(command.c_str(), "r");
  ASSERT_NE(child, nullptr);
  unsigned long long other = 0;
  bool found = false;
  char line[512];
  // Reads to the end of the output, because the test framework prints lines of its own around the
  // sum, and a child whose reader stops early could fail while writing.
  while (std::fgets(line, sizeof line, child) != nullptr)
    if (std::sscanf(line, "physics-checksum %llx", &other) == 1) found = true;
  // The child must also have ended without failure. The flag then tells a missing line from a sum,
  // since the variable starts at 0 and would otherwise look like a result.
  ASSERT_EQ(pclose(child), 0);
  ASSERT_TRUE(found);
  EXPECT_EQ(other, first);
}

}  // namespace
}  // namespace pitlane::platform
