/*
 * These tests hold cached triangle hulls and a prepared mesh ray cast to Bullet's own results, bit
 * for bit. The first runs the same falling boxes in two worlds, one with the hull cache installed
 * and one without, and compares every transform. The second changes a triangle's corners and
 * expects its cached hull to follow. The last casts random rays both through Bullet's world test
 * and through MeshRaySource, which is handed only the leaves of the ray's starting square.
 */
#include "platform/physics_bullet_mesh.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

namespace pitlane::platform {
namespace {

// A raw Bullet world with a wavy static mesh and a few boxes with faces dropped onto it turning,
// so that they land, tumble, slide and rest on many triangles.
class DropWorld {
 public:
  // Builds the same scene whatever the flag says, so that any difference between two worlds can
  // come only from the contact code.
  explicit DropWorld(bool hullCache) {
    world_.setGravity(btVector3(0, -9.81f, 0));
    // Turns on Bullet's separating-axis test for convex polyhedra, the path that uses polyhedral
    // hulls. The boxes get their faces further down for the same reason.
    world_.getDispatchInfo().m_enableSatConvex = true;
    // The create function has to stay alive while the dispatcher may call it, so the world keeps
    // it as a member.
    if (hullCache) contacts_ = InstallTriangleHullContacts(dispatcher_, configuration_);

    constexpr int kSide = 12;
    for (int z = 0; z <= kSide; ++z)
      for (int x = 0; x <= kSide; ++x) {
        const float height = 0.3f * std::sin(0.9f * x) * std::cos(0.7f * z) + 0.05f * x;
        vertices_.insert(vertices_.end(), {x - kSide / 2.0f, height, z - kSide / 2.0f});
      }
    for (int z = 0; z < kSide; ++z)
      for (int x = 0; x < kSide; ++x) {
        // a and b are neighbours along x, and c and d lie one row further in z. The first cell has
        // a = 0, b = 1, c = 13, d = 14 and gives the triangles 0, 13, 1 and 1, 13, 14.
        const int a = z * (kSide + 1) + x, b = a + 1, c = a + kSide + 1, d = c + 1;
        indices_.insert(indices_.end(), {a, c, b, b, c, d});  // counter-clockwise from above
      }
    // Bullet keeps pointers into both vectors instead of copying them. They must be complete
    // before this line and must not grow afterwards, as a reallocation would leave the mesh
    // reading freed memory.
    array_ = std::make_unique<btTriangleIndexVertexArray>(
        static_cast<int>(indices_.size() / 3), indices_.data(), 3 * sizeof(int),
        static_cast<int>(vertices_.size() / 3), vertices_.data(), 3 * sizeof(btScalar));
    mesh_ = std::make_unique<btBvhTriangleMeshShape>(array_.get(), true);
    // One slot for each triangle, 12 * 12 * 2 = 288 in all.
    hulls_ = std::make_unique<TriangleHulls>(static_cast<int>(indices_.size() / 3));
    // The contact code is installed without being given the hulls, so the mesh carries them in its
    // user pointer. They are attached in both worlds, and only the installed code may fill them.
    mesh_->setUserPointer(hulls_.get());
    ground_.setCollisionShape(mesh_.get());
    world_.addCollisionObject(&ground_);

    box_.initializePolyhedralFeatures();
    for (int i = 0; i < 6; ++i) {
      btVector3 inertia;
      box_.calculateLocalInertia(2.0f, inertia);
      btRigidBody::btRigidBodyConstructionInfo info(2.0f, nullptr, &box_, inertia);
      auto body = std::make_unique<btRigidBody>(info);
      // Each box gets its own fixed tilt and place, so the boxes land differently but every run
      // starts the same. Box 2 starts at (-0.6, 1.4, -0.6).
      btTransform start(btQuaternion(btVector3(1, 0.3f * i, 0.5f).normalized(), 0.4f * i),
                        btVector3(-3.0f + 1.2f * i, 1.0f + 0.2f * i, -2.0f + 0.7f * i));
      body->setWorldTransform(start);
      body->setLinearVelocity(btVector3(1.5f - 0.5f * i, 0, 0.8f));
      body->setAngularVelocity(btVector3(0.5f * i, 2.0f, -1.0f));
      world_.addRigidBody(body.get());
      bodies_.push_back(std::move(body));
    }
  }
  ~DropWorld() {
    // The world holds plain pointers to its objects. The bodies and the ground are declared after
    // it and so are destroyed before it; they have to be taken out while they still exist.
    for (auto& body : bodies_) world_.removeRigidBody(body.get());
    world_.removeCollisionObject(&ground_);
  }

  // Every body's transform after each step, as raw floats.
  std::vector<btScalar> Run(int steps) {
    std::vector<btScalar> trace;
    for (int step = 0; step < steps; ++step) {
      // With 0 substeps Bullet does not split or store up time: each call advances exactly one
      // step of 0.02 seconds.
      world_.stepSimulation(0.02f, 0, 0.02f);
      for (const auto& body : bodies_) {
        const btTransform& frame = body->getWorldTransform();
        // Nine basis values and three coordinates are stored per body. The unused fourth lane of
        // Bullet's vectors is left out, because its content would make a comparison of raw bytes
        // meaningless.
        for (int row = 0; row < 3; ++row)
          for (int column = 0; column < 3; ++column) trace.push_back(frame.getBasis()[row][column]);
        for (int axis = 0; axis < 3; ++axis) trace.push_back(frame.getOrigin()[axis]);
      }
    }
    return trace;
  }
  int hullsBuilt() const { return hulls_->built(); }

 private:
  // The order of these members matters: the world is built from those above it and destroyed
  // before them, so what it points to is still there when it goes.
  btDefaultCollisionConfiguration configuration_;
  btCollisionDispatcher dispatcher_{&configuration_};
  std::unique_ptr<btCollisionAlgorithmCreateFunc> contacts_;
  btDbvtBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  btDiscreteDynamicsWorld world_{&dispatcher_, &broadphase_, &solver_, &configuration_};
  std::vector<btScalar> vertices_;
  std::vector<int> indices_;
  std::unique_ptr<btTriangleIndexVertexArray> array_;
  std::unique_ptr<btBvhTriangleMeshShape> mesh_;
  std::unique_ptr<TriangleHulls> hulls_;
  btCollisionObject ground_;
  btBoxShape box_{btVector3(0.4f, 0.15f, 0.7f)};
  std::vector<std::unique_ptr<btRigidBody>> bodies_;
};

TEST(TriangleHulls, BoxesOnAMeshMoveBitForBitAsWithBulletsOwnContacts) {
  DropWorld bullet(false);
  DropWorld cached(true);
  // 300 steps are six seconds, long enough to fall, tumble and settle. A difference in a single
  // contact would carry on into all later steps.
  const std::vector<btScalar> expected = bullet.Run(300);
  const std::vector<btScalar> actual = cached.Run(300);
  ASSERT_EQ(expected.size(), actual.size());
  // Comparing bytes is stricter than ==, as even 0 and -0 differ. The sizes are asserted first
  // because this reads the same length from both buffers.
  EXPECT_EQ(0, std::memcmp(expected.data(), actual.data(), expected.size() * sizeof(btScalar)));
  // The cache took part: the boxes met triangles, and only the ones they met have hulls.
  EXPECT_GT(cached.hullsBuilt(), 5);
  EXPECT_EQ(bullet.hullsBuilt(), 0);
}

TEST(TriangleHulls, ATriangleWhoseCornersChangeGetsItsHullAgain) {
  TriangleHulls hulls(1);
  const btVector3 first[3] = {btVector3(0, 0, 0), btVector3(0, 0, 1), btVector3(1, 0, 0)};
  // Only the first corner differs, raised by 1, so a check that looked at just the other two
  // corners would miss the change.
  const btVector3 moved[3] = {btVector3(0, 1, 0), btVector3(0, 0, 1), btVector3(1, 0, 0)};
  btConvexPolyhedron fresh;
  TriangleHulls::Build(moved, fresh);
  hulls.Hull(0, first);
  // The same slot is asked for again with other corners. It has to return what Build makes from
  // the new ones, not the hull stored by the previous call.
  const btConvexPolyhedron& again = hulls.Hull(0, moved);
  ASSERT_EQ(again.m_vertices.size(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(again.m_vertices[i], fresh.m_vertices[i]);
  EXPECT_EQ(again.m_localCenter, fresh.m_localCenter);
  EXPECT_EQ(again.m_radius, fresh.m_radius);
}

// Rays over a wavy mesh with a second, tilted deck above part of it (a bridge): given the leaves
// of the square it starts in, a ray that stays within the square's reach meets exactly what
// Bullet's own ray test of the whole world meets, to the last bit.
TEST(MeshRaySource, RaysGivenTheirSquaresLeavesMeetWhatBulletsWalkMeets) {
  std::vector<btScalar> vertices;
  std::vector<int> indices;
  const auto grid = [&](int side, float cell, float base, float tilt) {
    // Vertices of earlier grids stay in the same list, so the new indices are shifted past them.
    // The first grid has 17 * 17 = 289 vertices, and the second therefore starts at 289.
    const int first = static_cast<int>(vertices.size() / 3);
    for (int z = 0; z <= side; ++z)
      for (int x = 0; x <= side; ++x)
        vertices.insert(vertices.end(),
                        {x * cell - side * cell / 2,
                         base + tilt * x + 0.2f * std::sin(1.3f * x) * std::cos(0.9f * z),
                         z * cell - side * cell / 2});
    for (int z = 0; z < side; ++z)
      for (int x = 0; x < side; ++x) {
        const int a = first + z * (side + 1) + x, b = a + 1, c = a + side + 1, d = c + 1;
        indices.insert(indices.end(), {a, c, b, b, c, d});
      }
  };
  grid(16, 0.75f, 0.0f, 0.0f);
  // The deck is 3.6 wide over a ground 12 wide. Rays falling through it have two surfaces below
  // them, and the nearer one has to win.
  grid(6, 0.6f, 1.2f, 0.08f);
  btTriangleIndexVertexArray array(static_cast<int>(indices.size() / 3), indices.data(),
                                   3 * sizeof(int), static_cast<int>(vertices.size() / 3),
                                   vertices.data(), 3 * sizeof(btScalar));
  btBvhTriangleMeshShape shape(&array, true);
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher(&configuration);
  btDbvtBroadphase broadphase;
  btCollisionWorld world(&dispatcher, &broadphase, &configuration);
  btCollisionObject mesh;
  mesh.setCollisionShape(&shape);
  // The turn and the offset make sure that rays given in world space are brought into the mesh's
  // own space, and normals back out of it.
  mesh.setWorldTransform(btTransform(btQuaternion(btVector3(0, 1, 0), 0.3f), btVector3(1, 0, 2)));
  world.addCollisionObject(&mesh);
  world.updateAabbs();

  constexpr float kSquare = 1.0f, kReach = 0.5f;
  // The source is given slightly more reach than the rays use: 0.51 here against a margin of 0.49
  // below. Rounding at the edge of a square cannot then decide the result.
  MeshRaySource source(mesh, shape, kSquare, kReach + 0.01f);
  ASSERT_TRUE(source.usable());
  std::uint32_t seed = 99;
  const auto next = [&seed] {
    // Unsigned arithmetic wraps by definition, and the fixed seed repeats the same sequence on
    // each run. The upper 24 bits divided by 2^24 fit a float exactly and give values from 0 up
    // to, but not including, 1.
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  int hits = 0;
  for (int i = 0; i < 20000; ++i) {
    const btVector3 from(next() * 12 - 5, next() * 2.5f - 0.5f, next() * 12 - 4);
    // Wheel rays straight down, short ones anywhere, long ones straight down (the ground
    // probe): all within the reach of the square they start in.
    btVector3 to = from + btVector3(0, -0.3f, 0);
    if (i % 3 == 1)
      to = from + btVector3(next() - 0.5f, next() - 0.5f, next() - 0.5f) * 0.9f;
    else if (i % 3 == 2)
      to = from + btVector3(0, -10.0f, 0);
    // The square is found by rounding down, not by cutting off the fraction: x = -0.3 belongs to
    // column -1, while a plain cast would give 0.
    const int column = static_cast<int>(std::floor(from.x() / kSquare));
    const int row = static_cast<int>(std::floor(from.z() / kSquare));
    const float margin = kReach - 0.01f;
    // The promise of equal results holds only for rays that stay within reach of their square, so
    // others would be passed over. The slanted rays move at most 0.45 along each axis, which is
    // under the 0.49 allowed.
    if (std::min(from.x(), to.x()) < column * kSquare - margin ||
        std::max(from.x(), to.x()) > (column + 1) * kSquare + margin ||
        std::min(from.z(), to.z()) < row * kSquare - margin ||
        std::max(from.z(), to.z()) > (row + 1) * kSquare + margin)
      continue;

    btCollisionWorld::ClosestRayResultCallback bullet(from, to);
    world.rayTest(from, to, bullet);
    btCollisionWorld::ClosestRayResultCallback ours(from, to);
    const MeshRaySource::LeafIndex* first = nullptr;
    const MeshRaySource::LeafIndex* last = nullptr;
    // Fills in the first and last leaf of the square, and Cast looks only at that range. Hits are
    // reported through the same kind of callback as Bullet's, so the two can be compared field by
    // field.
    source.SquareLeaves(column, row, first, last);
    source.Cast(from, to, first, last, ours);
    ASSERT_EQ(bullet.hasHit(), ours.hasHit()) << "ray " << i;
    if (!bullet.hasHit()) continue;
    ++hits;
    // Exact equality is intended. A tolerance would hide a calculation that differs from Bullet's
    // in the last bits.
    EXPECT_EQ(bullet.m_closestHitFraction, ours.m_closestHitFraction) << "ray " << i;
    EXPECT_EQ(bullet.m_hitNormalWorld, ours.m_hitNormalWorld) << "ray " << i;
    // Coordinate by coordinate: the point's fourth lane is never set (Bullet interpolates only
    // x, y and z), and btVector3's == compares it too.
    for (int axis = 0; axis < 3; ++axis)
      EXPECT_EQ(bullet.m_hitPointWorld[axis], ours.m_hitPointWorld[axis]) << "ray " << i;
  }
  // Without this the test would also pass if nearly all rays missed and nothing was compared.
  EXPECT_GT(hits, 5000);
  // The mesh is declared after the world and destroyed before it, so it has to leave the world
  // first.
  world.removeCollisionObject(&mesh);
}

}  // namespace
}  // namespace pitlane::platform
