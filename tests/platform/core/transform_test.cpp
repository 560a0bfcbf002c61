/*
 * Compares the world placement a transform reports with one recomputed from local values up the
 * whole parent chain, after moves, turns, scaling and changes of parent. The recomputation keeps
 * nothing between calls, so a stale value in the transform shows up as a difference. The first
 * test runs a list of changes on a three-level tree and compares exactly; the second checks with
 * worked positions which placement a change of parent preserves.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/object.h"

namespace pitlane::platform {
namespace {

// The world placement worked out from the local placements alone, every time.
Mat4 FromScratch(const Transform& transform) {
  // The rightmost matrix acts first: a point is scaled, then turned, then moved. Another order
  // would give a different placement, and even a regrouping could fail the exact comparisons by a
  // last bit.
  const Mat4 local = glm::translate(Mat4(1.0f), transform.localPosition()) *
                     glm::mat4_cast(transform.localRotation()) *
                     glm::scale(Mat4(1.0f), transform.localScale());
  const GameObject* parent = transform.parent();
  return parent != nullptr ? FromScratch(parent->transform()) * local : local;
}

// Multiplies the quaternions alone, parent on the left, and leaves scale out; a rotation taken
// from the matrix would be distorted by the uneven scale of the root.
Quat RotationFromScratch(const Transform& transform) {
  const GameObject* parent = transform.parent();
  return parent != nullptr ? RotationFromScratch(parent->transform()) * transform.localRotation()
                           : transform.localRotation();
}

// Exact equality: a kept placement must be the very value a fresh computation gives, or races
// would drift apart from one build to the next.
void ExpectPlacementCurrent(const Transform& transform, const std::string& after) {
  SCOPED_TRACE(after);
  const Mat4 world = FromScratch(transform);
  const Vec3 probe(0.3f, -1.7f, 2.9f);
  EXPECT_TRUE(transform.localToWorld() == world);
  EXPECT_TRUE(transform.worldToLocal() == glm::inverse(world));
  EXPECT_TRUE(transform.rotation() == RotationFromScratch(transform));
  EXPECT_TRUE(transform.TransformPoint(probe) == Vec3(world * Vec4(probe, 1.0f)));
  EXPECT_TRUE(transform.InverseTransformPoint(probe) ==
              Vec3(glm::inverse(world) * Vec4(probe, 1.0f)));
  if (transform.parent() != nullptr) {
    // The expected position is the parent's matrix applied to the local position, because exact
    // equality depends on the floating-point operations being done the same way.
    EXPECT_TRUE(transform.position() == Vec3(FromScratch(transform.parent()->transform()) *
                                             Vec4(transform.localPosition(), 1.0f)));
  }
}

TEST(WorldPlacement, FollowsEveryChangeAtOrAboveTheObject) {
  GameObject root("Root"), middle("Middle"), leaf("Leaf"), other("Other");
  middle.transform().SetParent(&root, false);
  leaf.transform().SetParent(&middle, false);
  leaf.transform().SetLocalPosition({0.4f, 0.1f, -0.2f});
  Transform& r = root.transform();
  Transform& m = middle.transform();
  Transform& l = leaf.transform();

  // The changes build on each other: each starts from the tree the earlier ones left, so their
  // order matters. The lambdas hold references to the transforms and run only in the loop below.
  const std::vector<std::pair<std::string, std::function<void()>>> changes = {
      {"root moved",
       [&] {
         r.SetLocalPosition({3.0f, 1.0f, -2.0f});
       }},
      {"root turned",
       [&] {
         r.SetLocalEulerAngles({10.0f, 35.0f, -5.0f});
       }},
      {"root scaled",
       [&] {
         r.SetLocalScale({2.0f, 0.5f, 1.5f});
       }},
      {"middle moved in world",
       [&] {
         m.SetPosition({-1.0f, 2.0f, 7.0f});
       }},
      {"middle turned in world",
       [&] {
         m.SetRotation(QuatFromEuler({0.0f, -80.0f, 20.0f}));
       }},
      {"leaf moved",
       [&] {
         l.SetLocalPosition({0.0f, -0.3f, 0.9f});
       }},
      {"leaf turned by itself",
       [&] {
         l.Rotate({0.0f, 15.0f, 0.0f});
       }},
      {"root translated",
       [&] {
         r.Translate({0.5f, 0.0f, 0.5f});
       }},
      {"middle under another parent, placement kept", [&] { m.SetParent(&other, true); }},
      {"the new parent moved",
       [&] {
         other.transform().SetLocalPosition({9.0f, 0.0f, 1.0f});
       }},
      {"the old parent moved",
       [&] {
         r.SetLocalPosition({-4.0f, 0.0f, 0.0f});
       }},
      {"middle back at the root, local placement kept", [&] { m.SetParent(nullptr, false); }},
      {"leaf looks at a point",
       [&] {
         l.LookAt({5.0f, 5.0f, 5.0f});
       }},
  };
  // Asking before the first change gives the transform a placement to keep, which the next check
  // would expose if it went stale.
  ExpectPlacementCurrent(l, "set-up");
  for (const auto& [name, change] : changes) {
    change();
    // The leaf asked right after a change above it, then again: both times current.
    ExpectPlacementCurrent(l, name);
    // The middle is asked after its child, so bringing the leaf up to date must not leave its
    // parent behind.
    ExpectPlacementCurrent(m, name);
    ExpectPlacementCurrent(l, name + ", asked again");
  }
}

TEST(WorldPlacement, ReparentingKeepsTheWorldPlacementWhenAsked) {
  GameObject a("A"), b("B"), child("Child");
  a.transform().SetLocalPosition({1.0f, 2.0f, 3.0f});
  a.transform().SetLocalEulerAngles({0.0f, 90.0f, 0.0f});
  b.transform().SetLocalPosition({-5.0f, 0.0f, 0.0f});
  child.transform().SetParent(&a, false);
  child.transform().SetLocalPosition({0.0f, 0.0f, 1.0f});
  const Vec3 before = child.transform().position();
  // A yaw of 90 turns the child's local z to world x: (1, 2, 3) + (1, 0, 0) = (2, 2, 3).
  EXPECT_NEAR(before.x, 2.0f, 1e-5f);

  child.transform().SetParent(&b, true);
  EXPECT_NEAR(glm::length(child.transform().position() - before), 0.0f, 1e-5f);
  child.transform().SetParent(&a, true);
  EXPECT_NEAR(glm::length(child.transform().position() - before), 0.0f, 1e-5f);
  // A keeps its yaw when it moves to the origin, and the child's local position is (0, 0, 1)
  // again, so it lands at (1, 0, 0).
  a.transform().SetLocalPosition({0.0f, 0.0f, 0.0f});
  EXPECT_NEAR(glm::length(child.transform().position() - Vec3(1.0f, 0.0f, 0.0f)), 0.0f, 1e-5f);
  // Without keeping the world placement, local (0, 0, 1) is simply read under B at x = -5, which
  // puts the child at (-5, 0, 1).
  child.transform().SetParent(&b, false);
  EXPECT_NEAR(glm::length(child.transform().position() - Vec3(-5.0f, 0.0f, 1.0f)), 0.0f, 1e-5f);
}

}  // namespace
}  // namespace pitlane::platform
